#pragma once
// Plays a video from a "file://" URL: decoded on a thread of its own, shown in a texture (and on a target
// material) at the video's own rate against the engine clock. Preparation opens the file and is complete,
// with the completed event on the main thread, once the first frame is decoded; playing an unprepared
// player prepares it first. A file that is missing, not a video or damaged raises the error event with the
// reason; frames go on. Audio tracks are ignored. Decoding is shared out by the engine's VideoDecoderPool:
// a player decodes only while it is enabled and playing or preparing, and may wait its turn; a paused,
// stopped or disabled one holds no decoder, and picks up where it was when it plays again.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/assets/material.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/event.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/media/video_decoder.h"

namespace media {

class VideoDecodeThread;

enum class VideoSource { VideoClip, Url };
// What the player was last told: to play, to pause, or nothing since it was made or stopped.
enum class VideoRequest { Idle, Play, Pause };

class VideoPlayer : public engine::Script {
 public:
  VideoPlayer();
  // A copy keeps its settings and starts unprepared.
  VideoPlayer(const VideoPlayer& other);
  ~VideoPlayer() override;

  VideoSource source = VideoSource::VideoClip;
  bool playOnAwake = false;
  bool isLooping = false;
  // Shows the video as its main texture while prepared; none to show it only in Texture().
  engine::Ref<assets::Material> targetMaterial;
  engine::Event<VideoPlayer, VideoPlayer&> prepareCompleted;
  // The source cannot be opened or decoded; the text says why.
  engine::Event<VideoPlayer, VideoPlayer&, std::string> errorReceived;

  const std::string& Url() const { return url_; }
  // A new URL drops what was prepared from the old one.
  void SetUrl(std::string url);

  void Prepare();
  void Play();
  void Pause();
  // Back to the start, unprepared.
  void Stop();

  bool IsPrepared() const { return prepared_; }
  bool IsPreparing() const { return preparing_; }
  bool IsPlaying() const { return playing_; }
  bool IsPaused() const { return paused_; }
  // A decoding thread works for this player (it has its turn of the engine's decoding).
  bool IsDecoding() const { return decoder_ != nullptr; }
  // Kept whether or not the video could be prepared, so a caller can tell what it asked for.
  VideoRequest LastRequest() const { return lastRequest_; }
  // Seconds of playback in the current pass through the video.
  double Time() const { return time_; }
  void SetTime(double seconds) { time_ = seconds < 0 ? 0 : seconds; }
  // The frame shown, from 0; -1 before the first.
  std::int64_t Frame() const { return shown_; }
  // Frames and seconds of the video as its file states them; 0 until prepared or when unknown.
  std::int64_t FrameCount() const { return frameCount_; }
  double Length() const { return length_; }
  // How often playback went round to the start of a looping video.
  int LoopCount() const { return loops_; }
  // The frame shown; none before the first.
  assets::Texture2D* Texture() const { return texture_.get(); }

  // Blocks until the decoding thread has decoded what it decodes ahead, reached the end or failed, so a
  // test or a capture of every frame sees the frame that is due.
  void WaitForDecoding() const;

  // The source and its URL are read by the registration, through SetUrl.
  template <class V>
  void Fields(V& v) {
    v("playOnAwake", playOnAwake);
    v("isLooping", isLooping);
    v("targetMaterial", targetMaterial);
    v("prepareCompleted", prepareCompleted);
    v("errorReceived", errorReceived);
  }

 protected:
  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;
  void OnFrame() override;

 private:
  // Takes a turn of the engine's decoding and starts decoding from the current time; false while the
  // turn has not come.
  bool StartDecoding();
  // Gives the decoder and the turn back.
  void StopDecoding();
  void CompletePreparation();
  void ShowFrame();
  void Fail(const std::string& problem);

  std::string url_;
  // The file the URL names, once preparing it began.
  std::string path_;
  std::unique_ptr<VideoDecodeThread> decoder_;
  // Holds a turn of the engine's decoding or waits for one.
  bool inPool_ = false;
  DecodedFrame frame_;
  std::unique_ptr<assets::Texture2D> texture_;
  bool prepared_ = false;
  bool preparing_ = false;
  bool playing_ = false;
  bool paused_ = false;
  bool playWhenPrepared_ = false;
  bool awoken_ = false;
  VideoRequest lastRequest_ = VideoRequest::Idle;
  double time_ = 0;
  double lastFrameSeconds_ = 0;
  double frameRate_ = 0;
  std::int64_t shown_ = -1;
  std::int64_t frameCount_ = 0;
  double length_ = 0;
  int loops_ = 0;
};

}  // namespace media
