/*
 * Tracks playback as a clock that OnFrame advances while the source plays, and stops or wraps it
 * at the clip's length.
 */
#include "platform/media/audio_source.h"

#include <cmath>

#include "platform/engine/engine.h"

namespace media {

void AudioSource::Play() {
  time_ = 0;
  paused_ = false;
  playing_ = clip.Get() != nullptr;
  if (playing_) ++playCount_;
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
}

void AudioSource::Pause() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  playing_ = clip.Get() != nullptr;
}

void AudioSource::OnEnabled() {
  // The flag is set on the first enable even without playOnAwake, so a later enable does not start
  // the clip.
  if (playOnAwake && !awoken_) Play();
  awoken_ = true;
}

void AudioSource::OnDisabled() {
  Stop();
}

void AudioSource::OnFrame() {
  if (!playing_) return;
  const AudioClip* playingClip = clip.Get();
  if (playingClip == nullptr) {
    Stop();
    return;
  }
  time_ += GetEngine().Time().deltaTime;
  const float length = playingClip->Length();
  if (time_ < length) return;
  if (loop && length > 0) {
    // The overshoot carries over: 2.1 s into a 2 s clip goes on from 0.1 s.
    time_ = std::fmod(time_, length);
  } else {
    Stop();
  }
}

}  // namespace media
