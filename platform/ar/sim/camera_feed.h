#pragma once
// Pictures from a real camera for the device simulator: frames of a video file or of a V4L2 camera device,
// one a frame (a live camera's read waits for its next picture). With a feed,
// the simulator's camera shows only what the feed delivers, and nothing is known of where pictures are.

#include <memory>
#include <string>

#include "platform/ar/image.h"
#include "platform/media/video_decoder.h"

namespace ar::sim {

class CameraFeed {
 public:
  virtual ~CameraFeed() = default;
  // The next picture into `into` (rows top to bottom); false once there is none (the end of a video).
  virtual bool Read(Image& into) = 0;
  // The feed for messages: the file's or the device's path.
  virtual const std::string& Name() const = 0;
};

class VideoFileFeed final : public CameraFeed {
 public:
  // Throws media::VideoDecodeError naming the file or device and the reason when it cannot be opened.
  explicit VideoFileFeed(const std::string& path, media::DecodeSource source = media::DecodeSource::File);
  ~VideoFileFeed() override;
  // A video that breaks off (or a camera that stops delivering) ends there.
  bool Read(Image& into) override;
  const std::string& Name() const override { return path_; }

 private:
  std::string path_;
  std::unique_ptr<media::VideoDecoder> decoder_;
};

}  // namespace ar::sim
