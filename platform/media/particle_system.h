#pragma once
// A particle effect of a scene object. Playing and stopping reach the effects of the children too; the
// emission and playing states are tracked in engine time so they can be read and drawn.

#include "platform/engine/script.h"

namespace media {

enum class ParticleStopBehavior {
  StopEmitting,          // particles already out live on
  StopEmittingAndClear,  // particles already out vanish
};

class ParticleSystem : public engine::Script {
 public:
  ParticleSystem() = default;
  // A copy keeps its settings and starts stopped.
  ParticleSystem(const ParticleSystem& other)
      : Script(other),
        duration(other.duration),
        loop(other.loop),
        startLifetime(other.startLifetime),
        playOnAwake(other.playOnAwake) {}

  float duration = 5;  // seconds of emission per cycle
  bool loop = true;
  float startLifetime = 5;  // seconds a particle lives
  bool playOnAwake = true;

  template <class V>
  void Fields(V& v) {
    v("duration", duration);
    v("loop", loop);
    v("startLifetime", startLifetime);
    v("playOnAwake", playOnAwake);
  }

  // Plays this effect and, with `withChildren`, the effects on active objects below it. A playing effect
  // goes on as it is.
  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);

  bool IsPlaying() const { return playing_; }
  bool IsEmitting() const { return emitting_; }
  bool IsPaused() const { return paused_; }
  // Stopped, and no particle of an earlier emission is still alive.
  bool IsStopped() const { return !playing_ && !paused_ && lingering_ <= 0; }
  // Seconds since the effect started playing.
  float Time() const { return time_; }
  // How often the effect started playing.
  int PlayCount() const { return playCount_; }

 protected:
  void OnEnabled() override;
  void OnDisabled() override;
  void OnFrame() override;

 private:
  template <class F>
  void ForEach(bool withChildren, F&& action);

  bool playing_ = false;
  bool emitting_ = false;
  bool paused_ = false;
  float time_ = 0;
  float lingering_ = 0;  // seconds until the last particles of a stopped emission die
  int playCount_ = 0;
};

}  // namespace media
