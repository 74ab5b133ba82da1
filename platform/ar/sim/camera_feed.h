#pragma once
// Pictures from a real camera for the device simulator: frames of a video file, each shown from its own
// time on (so the video plays at its own rate against the engine clock), or of a V4L2 camera device, the
// next picture every frame (a read waits for it). With a feed,
// the simulator's camera shows only what the feed delivers, and nothing is known of where pictures are.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ar/image.h"
#include "platform/media/video_decoder.h"

namespace ar::sim {

class CameraFeed {
 public:
  virtual ~CameraFeed() = default;
  // The picture due `seconds` after the feed's first read into `into` (rows top to bottom), which stays as
  // it is while the picture shown is still due; false once there is none (the end of a video, after its
  // last frame's time).
  virtual bool Read(Image& into, double seconds) = 0;
  // The feed for messages: the file's or the device's path.
  virtual const std::string& Name() const = 0;
  // Moves on with every new picture Read delivers.
  virtual std::uint64_t PicturesShown() const = 0;
};

class VideoFileFeed final : public CameraFeed {
 public:
  // Throws media::VideoDecodeError naming the file or device and the reason when it cannot be opened.
  explicit VideoFileFeed(const std::string& path, media::DecodeSource source = media::DecodeSource::File);
  ~VideoFileFeed() override;
  // A video that breaks off (or a camera that stops delivering) ends there.
  bool Read(Image& into, double seconds) override;
  const std::string& Name() const override { return path_; }
  std::uint64_t PicturesShown() const override { return picturesShown_; }

 private:
  bool ReadNext();

  std::string path_;
  bool live_;
  std::unique_ptr<media::VideoDecoder> decoder_;
  media::DecodedFrame next_;
  bool haveNext_ = false;
  bool ended_ = false;
  bool shownAny_ = false;
  double firstSeconds_ = 0;
  double shownSeconds_ = 0;
  std::uint64_t picturesShown_ = 0;
};

// Pictures a host hands in from its own camera, from any thread: the newest one is shown from the next
// frame on, and one handed in with an earlier timestamp than the newest is dropped. It never ends.
class HostFrames {
 public:
  // False (and nothing kept) for a timestamp before the newest picture's.
  bool Push(Image picture, double timestamp);
  // Moves the newest picture not yet taken into `into`; false when there is none.
  bool Take(Image& into);
  // A picture was ever handed in.
  bool HasAny() {
    const std::lock_guard lock(mutex_);
    return haveAny_;
  }

 private:
  std::mutex mutex_;
  Image pending_;
  bool havePending_ = false;
  bool haveAny_ = false;
  double newest_ = 0;
};

class HostFrameFeed final : public CameraFeed {
 public:
  explicit HostFrameFeed(std::shared_ptr<HostFrames> frames) : frames_(std::move(frames)) {}
  bool Read(Image& into, double /*seconds*/) override {
    if (frames_->Take(into)) ++picturesShown_;
    return true;
  }
  const std::string& Name() const override { return name_; }
  std::uint64_t PicturesShown() const override { return picturesShown_; }

 private:
  std::shared_ptr<HostFrames> frames_;
  std::uint64_t picturesShown_ = 0;
  std::string name_ = "the host's camera";
};

}  // namespace ar::sim
