#pragma once
// Plays an audio clip from its scene object. Without a sound device playback is tracked, not heard: the
// source plays for the clip's length of engine time.

#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/media/audio_clip.h"

namespace media {

class AudioSource : public engine::Script {
 public:
  AudioSource() = default;
  // A copy keeps its settings and starts silent.
  AudioSource(const AudioSource& other)
      : Script(other),
        clip(other.clip),
        volume(other.volume),
        loop(other.loop),
        playOnAwake(other.playOnAwake) {}

  engine::Ref<AudioClip> clip;
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;

  // Starts the clip from its beginning; without a clip nothing plays.
  void Play();
  void Stop();
  void Pause();
  void UnPause();
  bool IsPlaying() const { return playing_; }
  bool IsPaused() const { return paused_; }
  // Seconds into the clip.
  float Time() const { return time_; }
  // How often playback started, for checks of what was heard.
  int PlayCount() const { return playCount_; }

  template <class V>
  void Fields(V& v) {
    v("clip", clip);
    v("volume", volume);
    v("loop", loop);
    v("playOnAwake", playOnAwake);
  }

 protected:
  void OnEnabled() override;
  void OnDisabled() override;
  void OnFrame() override;

 private:
  bool playing_ = false;
  bool paused_ = false;
  bool awoken_ = false;
  float time_ = 0;
  int playCount_ = 0;
};

}  // namespace media
