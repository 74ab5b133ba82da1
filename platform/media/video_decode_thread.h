#pragma once
// Decodes a video file on a thread of its own, a few frames ahead of the one shown; the main thread takes
// the frames whose time has come. Opening, decoding and errors all happen on that thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/media/video_decoder.h"

namespace media {

class VideoDecodeThread {
 public:
  struct Info {
    int width = 0;
    int height = 0;
    double frameRate = 0;
    double duration = 0;
    std::int64_t frameCount = 0;
  };

  // Starts opening `path` at once; at most `framesAhead` decoded frames wait to be taken. Frames that end
  // before `from` seconds are decoded and dropped, so a video picked up again starts where it was.
  explicit VideoDecodeThread(std::string path, std::size_t framesAhead = 3, double from = 0);
  VideoDecodeThread(const VideoDecodeThread&) = delete;
  VideoDecodeThread& operator=(const VideoDecodeThread&) = delete;
  // Stops decoding and waits for the thread.
  ~VideoDecodeThread();

  // The video's size and rate once it is open.
  std::optional<Info> GetInfo() const;
  // Why decoding stopped, once it failed; the decoder's message names the file.
  std::optional<std::string> Error() const;
  // Takes the frames due by `seconds`, leaving the latest in `frame`. False when none was due.
  bool TakeDue(double seconds, DecodedFrame& frame);
  // The first frame waiting, if any, without taking it.
  std::optional<double> NextFrameTime() const;
  // Every frame was decoded and taken.
  bool Finished() const;
  // Starts again from the first frame, dropping what waits.
  void Rewind();
  // Blocks until the thread has nothing to do: the frames ahead are decoded, the end is reached or it
  // failed. For tests and for runs that capture every frame.
  void WaitUntilIdle() const;

 private:
  void Run();
  // Keeps the reason and tells the waiting side that the thread is done.
  void Fail(const std::string& message);

  std::string path_;
  std::size_t framesAhead_;
  double from_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<DecodedFrame> ready_;
  std::deque<DecodedFrame> spare_;  // taken frames whose buffers the thread reuses
  std::optional<Info> info_;
  std::optional<std::string> error_;
  bool ended_ = false;
  bool rewind_ = false;
  bool stop_ = false;
  bool busy_ = true;
  std::thread thread_;
};

}  // namespace media
