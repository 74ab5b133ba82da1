#pragma once
// Encodes engine images into a video file (MPEG-4 pictures, the container chosen by the file's extension:
// ".mp4", ".avi", ".mkv"...). Made for recordings and for the clips tests and benchmarks play.

#include <memory>
#include <string>

#include "platform/assets/image.h"
#include "platform/media/video_decoder.h"

namespace media {

class VideoWriter {
 public:
  // Throws VideoDecodeError when the file or the encoder cannot be opened.
  VideoWriter(const std::string& path, int width, int height, int framesPerSecond);
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;
  // Finishes the file if Finish was not called; errors then go unreported.
  ~VideoWriter();

  // One frame of the writer's size, RGB24 or RGBA32, rows bottom-up.
  void WriteFrame(const assets::Image& image);
  // Writes what the encoder still holds and the file's index.
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace media
