#pragma once
// A particle effect of a scene object. Playing and stopping reach the effects of the children too; the
// emission and playing states are tracked in engine time so they can be read and drawn. While enabled it
// is listed in its engine's ParticleEffects, which the renderer draws.

#include <vector>

#include "platform/engine/engine_service.h"
#include "platform/engine/live_list.h"
#include "platform/engine/math.h"
#include "platform/engine/script.h"

namespace engine {
class Engine;
}

namespace media {

enum class ParticleStopBehavior {
  StopEmitting,          // particles already out live on
  StopEmittingAndClear,  // particles already out vanish
};

// One particle where it is now: a square of `halfSize` about its centre, in world units.
struct Particle {
  engine::Vector3 centre;
  float halfSize = 0;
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

  // The particles alive now, added to `out`: none when stopped. They rise from the object and spread out
  // over their lifetime, at the object's scale.
  void AddParticles(std::vector<Particle>& out) const;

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

// The enabled particle effects of one engine, in the order they were enabled: what the renderer draws.
class ParticleEffects final : public engine::EngineService {
 public:
  explicit ParticleEffects(engine::Engine&) {}

  const engine::LiveList<ParticleSystem>& Enabled() const { return enabled_; }

  void OnEndOfFrame() override { enabled_.Prune(); }
  void OnShutdown() override { enabled_.Clear(); }

 private:
  friend class ParticleSystem;
  engine::LiveList<ParticleSystem> enabled_;
};

}  // namespace media
