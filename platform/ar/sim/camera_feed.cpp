#include "platform/ar/sim/camera_feed.h"

#include "platform/ar/image_convert.h"

namespace ar::sim {

VideoFileFeed::VideoFileFeed(const std::string& path, media::DecodeSource source)
    : path_(path),
      decoder_(std::make_unique<media::VideoDecoder>(path, assets::TextureFormat::RGB24, source)) {}

VideoFileFeed::~VideoFileFeed() = default;

bool VideoFileFeed::Read(Image& into) {
  media::DecodedFrame frame;
  try {
    if (!decoder_->ReadFrame(frame)) return false;
  } catch (const media::VideoDecodeError&) {
    return false;
  }
  into = FromEngineImage(frame.image);
  return true;
}

}  // namespace ar::sim
