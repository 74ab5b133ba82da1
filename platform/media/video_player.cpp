/*
 * Drives one video from its URL to a texture, as a set of states advanced once a frame. Preparing
 * checks the file, then waits for a turn in the shared pool and a decode thread; the first decoded
 * picture is shown at once and ends the preparation. While playing, engine time adds to the
 * playback time and the picture due by then is shown. The decoder can be dropped at a pause and
 * made again, because the path and the time are kept here.
 */
#include "platform/media/video_player.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/engine/engine.h"
#include "platform/media/video_decode_thread.h"
#include "platform/media/video_decoder_pool.h"

namespace media {
namespace {

constexpr std::string_view kFileScheme = "file://";

// "file:///C:/x" names the Windows path "C:/x"; "file:///x" the path "/x".
std::string FilePathOf(std::string_view url) {
  // The URL must begin with the scheme, which Prepare checks before it calls this.
  std::string_view path = url.substr(kFileScheme.size());
  if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
      path[2] == ':') {
    path.remove_prefix(1);
  }
  return std::string(path);
}

}  // namespace

VideoPlayer::VideoPlayer() = default;

// The decoder, the texture and the place in the pool belong to one player and are not copied.
// awoken_ starts false again, so a copy with playOnAwake plays when it is first enabled.
VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Script(other),
      source(other.source),
      playOnAwake(other.playOnAwake),
      isLooping(other.isLooping),
      targetMaterial(other.targetMaterial),
      prepareCompleted(other.prepareCompleted),
      errorReceived(other.errorReceived),
      url_(other.url_) {}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::SetUrl(std::string url) {
  if (url == url_) return;
  url_ = std::move(url);
  const bool wasPlaying = playing_ || playWhenPrepared_;
  Stop();
  // Like a player told to play that keeps playing what it is given next.
  if (wasPlaying) Play();
}

void VideoPlayer::Prepare() {
  if (prepared_ || preparing_) return;
  if (source != VideoSource::Url) {
    Fail("no video clip to prepare; the source is not a URL");
    return;
  }
  if (url_.empty()) {
    Fail("no URL to prepare");
    return;
  }
  if (!url_.starts_with(kFileScheme)) {
    Fail("cannot open \"" + url_ + "\": only file:// URLs can be played");
    return;
  }
  std::string path;
  try {
    const std::string named = FilePathOf(url_);
    if (!GetEngine().Files().FileExists(named)) {
      Fail("cannot open \"" + url_ + "\": no such file");
      return;
    }
    path = GetEngine().Files().Resolve(named).string();
  } catch (const std::exception& e) {
    Fail("cannot open \"" + url_ + "\": " + e.what());
    return;
  }
  preparing_ = true;
  path_ = std::move(path);
  // The result can be ignored: preparing_ is set, so OnFrame asks again until the turn comes.
  StartDecoding();
}

bool VideoPlayer::StartDecoding() {
  if (decoder_) return true;
  // Not yet on a scene object: it asks again on its first frame.
  if (!HasOwner()) return false;
  // Set before asking, because a refused player stands in line and StopDecoding must take it out
  // again.
  inPool_ = true;
  if (!GetEngine().Service<VideoDecoderPool>().Acquire(*this)) return false;
  // Starting at time_ resumes the video where a pause or a disabling left it.
  decoder_ = std::make_unique<VideoDecodeThread>(path_, VideoDecoderPool::kFramesAhead, time_);
  return true;
}

void VideoPlayer::StopDecoding() {
  decoder_.reset();
  if (!inPool_) return;
  inPool_ = false;
  if (auto* pool = GetEngine().FindService<VideoDecoderPool>()) pool->Release(*this);
}

void VideoPlayer::Play() {
  lastRequest_ = VideoRequest::Play;
  if (prepared_) {
    playing_ = true;
    paused_ = false;
    StartDecoding();
    return;
  }
  playWhenPrepared_ = true;
  Prepare();
}

void VideoPlayer::Pause() {
  lastRequest_ = VideoRequest::Pause;
  playWhenPrepared_ = false;
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
  // A paused screen holds no decoder (one still preparing keeps it until its first frame is shown).
  StopDecoding();
}

void VideoPlayer::Stop() {
  lastRequest_ = VideoRequest::Idle;
  StopDecoding();
  prepared_ = preparing_ = playing_ = paused_ = playWhenPrepared_ = false;
  time_ = 0;
  shown_ = -1;
  loops_ = 0;
  lastFrameSeconds_ = 0;
}

void VideoPlayer::WaitForDecoding() const {
  if (decoder_) decoder_->WaitUntilIdle();
}

void VideoPlayer::OnEnabled() {
  // Only the first enabling counts, so hiding and showing a paused player does not start it.
  if (playOnAwake && !awoken_) Play();
  awoken_ = true;
}

void VideoPlayer::OnDisabled() {
  // playing_, preparing_ and time_ stay as they are, so OnFrame takes up decoding again later.
  StopDecoding();
}

void VideoPlayer::OnDestroyed() {
  StopDecoding();
}

void VideoPlayer::OnFrame() {
  if (!decoder_) {
    // A player decodes while it prepares or plays, once its turn has come.
    if (!(playing_ || preparing_) || !StartDecoding()) return;
  }
  if (auto error = decoder_->Error()) {
    decoder_.reset();
    prepared_ = preparing_ = playing_ = false;
    Fail("cannot play \"" + url_ + "\": " + *error);
    return;
  }
  if (preparing_) {
    // The first frame is taken at its own timestamp, whatever that is; time_ stands still while
    // preparing.
    const std::optional<double> first = decoder_->NextFrameTime();
    if (!first) return;
    decoder_->TakeDue(*first, frame_);
    ShowFrame();
    CompletePreparation();
    return;
  }
  if (!playing_) return;
  time_ += GetEngine().Time().deltaTime;
  if (decoder_->TakeDue(time_, frame_)) ShowFrame();
  // The last frame stays up for one frame's duration. At 25 frames a second with the last one at
  // 9.96 s, the pass ends at 10.0 s, and a looping video whose time reached 10.01 s goes on at
  // 0.01 s.
  if (decoder_->Finished() && time_ >= lastFrameSeconds_ + (frameRate_ > 0 ? 1.0 / frameRate_ : 0.0)) {
    if (!isLooping) {
      playing_ = false;
      StopDecoding();
      return;
    }
    // The next pass starts where the time went past the end.
    time_ -= lastFrameSeconds_ + (frameRate_ > 0 ? 1.0 / frameRate_ : 0.0);
    if (time_ < 0) time_ = 0;
    ++loops_;
    decoder_->Rewind();
  }
}

void VideoPlayer::ShowFrame() {
  const assets::Image& image = frame_.image;
  if (!texture_ || texture_->Width() != image.width || texture_->Height() != image.height ||
      texture_->Format() != image.format) {
    texture_ = std::make_unique<assets::Texture2D>(image.width, image.height, image.format);
    texture_->SetName("VideoFrame");
  }
  std::memcpy(texture_->RawPixels().data(), image.pixels.data(), image.pixels.size());
  texture_->Apply();
  shown_ = frame_.index;
  lastFrameSeconds_ = std::max(lastFrameSeconds_, frame_.seconds);
  // Set with every frame shown, so a new texture or a newly assigned material is picked up.
  if (assets::Material* material = targetMaterial.Get()) material->mainTexture = texture_.get();
}

void VideoPlayer::CompletePreparation() {
  preparing_ = false;
  prepared_ = true;
  if (auto info = decoder_->GetInfo()) {
    frameRate_ = info->frameRate;
    frameCount_ = info->frameCount;
    length_ = info->duration;
  }
  if (playWhenPrepared_) {
    playWhenPrepared_ = false;
    playing_ = true;
    paused_ = false;
  } else {
    // Prepared and shown, not playing: the turn goes to the next screen.
    StopDecoding();
  }
  // Raised last, when the flags are settled, so a listener can call Pause or Stop on a consistent
  // player.
  prepareCompleted.Raise(*this);
}

void VideoPlayer::Fail(const std::string& problem) {
  // Drops a Play that was waiting for the preparation; lastRequest_ still tells what was asked.
  playWhenPrepared_ = false;
  const std::string message = "VideoPlayer on \"" + Owner().Name() + "\": " + problem;
  GetEngine().GetLog().Warning(message);
  errorReceived.Raise(*this, message);
}

}  // namespace media
