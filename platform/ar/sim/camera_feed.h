#pragma once
// Pictures from a real camera for the device simulator: frames of a video file, one a frame. With a feed,
// the simulator's camera shows only what the feed delivers, and nothing is known of where pictures are.

#include <memory>
#include <string>

#include "platform/ar/image.h"

namespace media {
class VideoDecoder;
}

namespace ar::sim {

class CameraFeed {
 public:
  virtual ~CameraFeed() = default;
  // The next picture into `into` (rows top to bottom); false once there is none (the end of a video).
  virtual bool Read(Image& into) = 0;
  // The feed for messages: the file's path.
  virtual const std::string& Name() const = 0;
};

class VideoFileFeed final : public CameraFeed {
 public:
  // Throws media::VideoDecodeError naming the file and the reason when it cannot be opened.
  explicit VideoFileFeed(const std::string& path);
  ~VideoFileFeed() override;
  // A video that breaks off ends there.
  bool Read(Image& into) override;
  const std::string& Name() const override { return path_; }

 private:
  std::string path_;
  std::unique_ptr<media::VideoDecoder> decoder_;
};

}  // namespace ar::sim
