#pragma once
// Decodes the picture track of a video file, frame by frame, into engine images with their timestamps.
// One decoder belongs to one thread at a time; the video player runs it on a thread of its own, camera
// sources on theirs. Audio tracks are skipped.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/assets/image.h"

namespace media {

// A file that is missing, not a video, or damaged. The message names the file and the reason.
class VideoDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DecodedFrame {
  assets::Image image;     // the decoder's format, rows bottom-up as the engine stores them
  double seconds = 0;      // presentation time from the start of the video
  std::int64_t index = 0;  // 0 for the first frame after opening or rewinding
};

// Where the pictures come from: a video file, or a V4L2 camera device such as /dev/video0 (live, no end).
enum class DecodeSource { File, CameraDevice };

class VideoDecoder {
 public:
  // Opens `path` and its best picture track; throws VideoDecodeError when it cannot, naming the path and
  // the reason. Frames come out as RGBA32 or RGB24.
  explicit VideoDecoder(const std::string& path, assets::TextureFormat format = assets::TextureFormat::RGBA32,
                        DecodeSource source = DecodeSource::File);
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;
  VideoDecoder(VideoDecoder&&) noexcept;
  VideoDecoder& operator=(VideoDecoder&&) noexcept;
  ~VideoDecoder();

  const std::string& Path() const;
  int Width() const;
  int Height() const;
  // Frames a second as the file states it; 0 when it states none.
  double FrameRate() const;
  // Seconds, as the container states; 0 when unknown.
  double Duration() const;
  // The frame count the file states, or one worked out from duration and rate; 0 when unknown.
  std::int64_t FrameCountHint() const;

  // The next frame into `frame`, reusing its buffer. False at the end of the video. A stream that breaks
  // off or cannot be decoded throws VideoDecodeError; frames already read stay valid.
  bool ReadFrame(DecodedFrame& frame);
  // Back to the first frame.
  void Rewind();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Limits the video library's own messages on standard error to its errors; done once per process.
void QuietenLibraryLog();

}  // namespace media
