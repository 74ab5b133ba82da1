#include "platform/media/video_player.h"

#include <cctype>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/engine/engine.h"

namespace media {
namespace {

constexpr std::string_view kFileScheme = "file://";

// "file:///C:/x" names the Windows path "C:/x"; "file:///x" the path "/x".
std::string FilePathOf(std::string_view url) {
  std::string_view path = url.substr(kFileScheme.size());
  if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
      path[2] == ':') {
    path.remove_prefix(1);
  }
  return std::string(path);
}

}  // namespace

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
  preparing_ = true;
  preparedAfterFrame_ = GetEngine().Time().frameCount;
}

void VideoPlayer::Play() {
  lastRequest_ = VideoRequest::Play;
  if (prepared_) {
    playing_ = true;
    paused_ = false;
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
}

void VideoPlayer::Stop() {
  lastRequest_ = VideoRequest::Idle;
  prepared_ = preparing_ = playing_ = paused_ = playWhenPrepared_ = false;
  time_ = 0;
}

void VideoPlayer::OnEnabled() {
  if (playOnAwake && !awoken_) Play();
  awoken_ = true;
}

void VideoPlayer::OnFrame() {
  if (playing_) time_ += GetEngine().Time().deltaTime;
  if (preparing_ && GetEngine().Time().frameCount > preparedAfterFrame_) CompletePreparation();
}

void VideoPlayer::CompletePreparation() {
  preparing_ = false;
  if (!url_.starts_with(kFileScheme)) {
    Fail("cannot open \"" + url_ + "\": only file:// URLs can be played");
    return;
  }
  const std::string path = FilePathOf(url_);
  bool exists = false;
  try {
    exists = GetEngine().Files().FileExists(path);
  } catch (const std::exception& e) {
    Fail("cannot open \"" + url_ + "\": " + e.what());
    return;
  }
  if (!exists) {
    Fail("cannot open \"" + url_ + "\": no such file");
    return;
  }
  prepared_ = true;
  if (playWhenPrepared_) {
    playWhenPrepared_ = false;
    playing_ = true;
    paused_ = false;
  }
  prepareCompleted.Raise(*this);
}

void VideoPlayer::Fail(const std::string& problem) {
  playWhenPrepared_ = false;
  const std::string message = "VideoPlayer on \"" + Owner().Name() + "\": " + problem;
  GetEngine().GetLog().Warning(message);
  errorReceived.Raise(*this, message);
}

}  // namespace media
