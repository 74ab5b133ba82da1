/*
 * Runs a particle effect as a small state machine on engine time and works out its particles from
 * the clock instead of storing them. Play, Stop, Pause and Clear go through ForEach, which applies
 * one change to this effect alone or to those below its object too. OnFrame then advances time_,
 * which places the particles, and runs down lingering_, which decides when a stopped effect counts
 * as over.
 */
#include "platform/media/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"

namespace media {

template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& action) {
  if (!withChildren || !HasOwner()) {
    action(*this);
    return;
  }
  for (ParticleSystem* system : Owner().GetComponentsInChildren<ParticleSystem>(false)) action(*system);
  // An effect on an inactive object is still this one when asked directly.
  if (!Owner().ActiveInHierarchy()) action(*this);
}

void ParticleSystem::Play(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& system) {
    // Resuming keeps time_, emitting_ and the play count, so the effect goes on where it paused
    // and does not count as a new start.
    if (system.paused_) {
      system.paused_ = false;
      system.playing_ = true;
      return;
    }
    if (system.playing_) return;
    system.playing_ = true;
    system.emitting_ = true;
    system.time_ = 0;
    ++system.playCount_;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
  ForEach(withChildren, [behavior](ParticleSystem& system) {
    // Particles already out get a full lifetime more; an effect neither emitting nor paused keeps
    // what remains.
    if (system.emitting_ || system.paused_)
      system.lingering_ = std::max(system.lingering_, system.startLifetime);
    system.playing_ = false;
    system.emitting_ = false;
    system.paused_ = false;
    system.time_ = 0;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) system.lingering_ = 0;
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& system) {
    if (!system.playing_) return;
    system.playing_ = false;
    system.paused_ = true;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& system) { system.lingering_ = 0; });
}

void ParticleSystem::OnEnabled() {
  GetEngine().Service<ParticleEffects>().enabled_.Add(*this);
  if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisabled() {
  GetEngine().Service<ParticleEffects>().enabled_.Remove(*this);
  Stop(false, ParticleStopBehavior::StopEmittingAndClear);
}

void ParticleSystem::AddParticles(std::vector<Particle>& out) const {
  if (IsStopped()) return;
  const engine::Transform& at = Owner().GetTransform();
  const float scale = std::max(1e-4f, std::abs(at.LossyScale().x));
  const float lifetime = std::max(0.05f, startLifetime);
  const engine::Vector3 origin = at.Position();
  constexpr int kCount = 16;
  for (int i = 0; i < kCount; ++i) {
    // Ages lie a sixteenth of a lifetime apart and wrap at 1: particle 4 at 2.5 s of a 5 s
    // lifetime has age 0.25 + 0.5 = 0.75.
    const float age = std::fmod(static_cast<float>(i) / kCount + time_ / lifetime, 1.0f);
    // Spread round the object by the golden angle, so no two rise on the same side.
    const float angle = static_cast<float>(i) * 2.39996f;
    const engine::Vector3 centre =
        origin +
        engine::Vector3(std::cos(angle) * 0.15f * age, 0.4f * age, std::sin(angle) * 0.15f * age) * scale;
    out.push_back({centre, 0.02f * scale});
  }
}

void ParticleSystem::OnFrame() {
  const float delta = GetEngine().Time().deltaTime;
  if (lingering_ > 0) lingering_ = std::max(0.0f, lingering_ - delta);
  if (!playing_) return;
  time_ += delta;
  if (loop) return;
  // With duration 5 and startLifetime 5, emission ends at 5 s and playing at about 10 s. A looping
  // effect has returned above and emits until stopped.
  if (emitting_ && time_ >= duration) {
    emitting_ = false;
    lingering_ = startLifetime;
  }
  if (!emitting_ && lingering_ <= 0) {
    playing_ = false;
    time_ = 0;
  }
}

}  // namespace media
