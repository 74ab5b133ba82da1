#pragma once
// Plays a video from a URL. Preparation opens the source and raises the completed event on the main thread;
// playing an unprepared player prepares it first. Until decoding arrives, a "file://" URL of an existing
// file is ready one frame after preparation starts, and playback is tracked in engine time.

#include <cstdint>
#include <string>

#include "platform/engine/event.h"
#include "platform/engine/script.h"

namespace media {

enum class VideoSource { VideoClip, Url };
// What the player was last told: to play, to pause, or nothing since it was made or stopped.
enum class VideoRequest { Idle, Play, Pause };

class VideoPlayer : public engine::Script {
 public:
  VideoPlayer() = default;
  // A copy keeps its settings and starts unprepared.
  VideoPlayer(const VideoPlayer& other)
      : Script(other),
        source(other.source),
        playOnAwake(other.playOnAwake),
        isLooping(other.isLooping),
        prepareCompleted(other.prepareCompleted),
        errorReceived(other.errorReceived),
        url_(other.url_) {}

  VideoSource source = VideoSource::VideoClip;
  bool playOnAwake = false;
  bool isLooping = false;
  engine::Event<VideoPlayer, VideoPlayer&> prepareCompleted;
  // The source cannot be opened; the text says why.
  engine::Event<VideoPlayer, VideoPlayer&, std::string> errorReceived;

  const std::string& Url() const { return url_; }
  // A new URL drops what was prepared from the old one.
  void SetUrl(std::string url);

  void Prepare();
  void Play();
  void Pause();
  void Stop();

  bool IsPrepared() const { return prepared_; }
  bool IsPreparing() const { return preparing_; }
  bool IsPlaying() const { return playing_; }
  bool IsPaused() const { return paused_; }
  // Kept whether or not the video could be prepared, so a caller can tell what it asked for.
  VideoRequest LastRequest() const { return lastRequest_; }
  // Seconds of playback.
  double Time() const { return time_; }
  void SetTime(double seconds) { time_ = seconds < 0 ? 0 : seconds; }

  void VisitReferences(engine::ReferenceVisitor& visit) override {
    visit(prepareCompleted);
    visit(errorReceived);
  }

 protected:
  void OnEnabled() override;
  void OnFrame() override;

 private:
  void CompletePreparation();
  void Fail(const std::string& problem);

  std::string url_;
  bool prepared_ = false;
  bool preparing_ = false;
  bool playing_ = false;
  bool paused_ = false;
  bool playWhenPrepared_ = false;
  bool awoken_ = false;
  VideoRequest lastRequest_ = VideoRequest::Idle;
  std::int64_t preparedAfterFrame_ = 0;
  double time_ = 0;
};

}  // namespace media
