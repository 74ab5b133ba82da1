/*
 * Delivers camera pictures from a decoder or from a host. VideoFileFeed keeps one decoded frame
 * ahead in next_, so that Read can look at its time before showing it, while a live device skips
 * the timing. HostFrames is a mutex-guarded slot for a single picture, where a newer one replaces
 * one not yet taken.
 */
#include "platform/ar/sim/camera_feed.h"

#include "platform/ar/image_convert.h"

namespace ar::sim {

VideoFileFeed::VideoFileFeed(const std::string& path, media::DecodeSource source)
    : path_(path),
      live_(source == media::DecodeSource::CameraDevice),
      decoder_(std::make_unique<media::VideoDecoder>(path, assets::TextureFormat::RGB24, source)) {}

VideoFileFeed::~VideoFileFeed() = default;

bool VideoFileFeed::ReadNext() {
  if (haveNext_) return true;
  if (ended_) return false;
  try {
    haveNext_ = decoder_->ReadFrame(next_);
  } catch (const media::VideoDecodeError&) {
    // A decoding error counts as the end: ended_ is set below and the decoder is not asked again.
    haveNext_ = false;
  }
  ended_ = !haveNext_;
  return haveNext_;
}

bool VideoFileFeed::Read(Image& into, double seconds) {
  if (live_) {
    haveNext_ = false;
    if (!ReadNext()) return false;
    into = FromEngineImage(next_.image);
    haveNext_ = false;
    ++picturesShown_;
    return true;
  }
  // The latest frame whose time has come; the frames passed over on the way are dropped unconverted.
  bool taken = false;
  media::DecodedFrame shown;
  while (ReadNext()) {
    if (!shownAny_) firstSeconds_ = next_.seconds;
    const double due = next_.seconds - firstSeconds_;
    // The first frame is taken whatever the time. At 25 frames a second, a read at 0.1 s passes
    // the frames due at 0 and 0.04, shows the one due at 0.08 and leaves 0.12 waiting in next_.
    if (shownAny_ && due > seconds + 1e-6) break;
    std::swap(shown, next_);
    haveNext_ = false;
    shownAny_ = taken = true;
    shownSeconds_ = due;
  }
  if (taken) {
    into = FromEngineImage(shown.image);
    ++picturesShown_;
    return true;
  }
  if (!ended_) return true;
  // After the last frame, the video ends once that frame's time is over.
  const double rate = decoder_->FrameRate();
  // A last frame due at 2.0 s in a video of 25 frames a second stays until 2.04 s.
  return shownAny_ && seconds < shownSeconds_ + (rate > 0 ? 1.0 / rate : 0.0);
}

bool HostFrames::Push(Image picture, double timestamp) {
  const std::lock_guard lock(mutex_);
  // An equal timestamp is accepted and replaces the pending picture.
  if (haveAny_ && timestamp < newest_) return false;
  pending_ = std::move(picture);
  havePending_ = haveAny_ = true;
  newest_ = timestamp;
  return true;
}

bool HostFrames::Take(Image& into) {
  const std::lock_guard lock(mutex_);
  if (!havePending_) return false;
  into = std::move(pending_);
  pending_ = Image();
  havePending_ = false;
  return true;
}

}  // namespace ar::sim
