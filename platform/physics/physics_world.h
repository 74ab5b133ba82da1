#pragma once
// The physics of one engine on Bullet: the enabled colliders and rigid bodies of its scenes, stepped at a
// fixed rate in the frame's physics step, and ray casts against them. Reach it with
// `engine.Service<physics::PhysicsWorld>()`.

#include <limits>
#include <memory>
#include <optional>

#include "platform/engine/engine_service.h"
#include "platform/engine/geometry.h"
#include "platform/engine/math.h"
#include "platform/physics/layers.h"
#include "platform/physics/raycast_hit.h"

namespace engine {
class Engine;
}

namespace physics {

class Collider;
class Rigidbody;

inline constexpr float kUnlimited = std::numeric_limits<float>::infinity();

class PhysicsWorld : public engine::EngineService {
 public:
  explicit PhysicsWorld(engine::Engine& engine);
  ~PhysicsWorld() override;

  // The nearest hit along the ray within `maxDistance` on a layer of `layerMask`. Colliders are taken where
  // their transforms are now, so moves made earlier in the frame count.
  std::optional<RaycastHit> Raycast(const engine::Ray& ray, float maxDistance = kUnlimited,
                                    int layerMask = kDefaultRaycastLayers);

  engine::Vector3 Gravity() const { return gravity_; }
  void SetGravity(engine::Vector3 gravity) { gravity_ = gravity; }
  // Simulated seconds per physics step; a frame runs as many whole steps as its time covers, at most
  // kMaxStepsPerFrame, so a long frame slows the simulation down rather than stalling the next frames.
  float FixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float seconds);
  static constexpr int kMaxStepsPerFrame = 8;

  void OnPhysicsStep(float deltaSeconds) override;
  void OnShutdown() override;

 private:
  friend class Collider;
  friend class Rigidbody;
  struct Impl;

  void Add(Collider& collider);
  void Remove(Collider& collider);
  void Add(Rigidbody& body);
  void Remove(Rigidbody& body);
  void Step(float seconds);

  std::unique_ptr<Impl> impl_;
  engine::Vector3 gravity_{0, -9.81f, 0};
  float fixedDeltaTime_ = 0.02f;
  float accumulated_ = 0;
};

// A cast in the world of `engine`, for scripts.
std::optional<RaycastHit> Raycast(engine::Engine& engine, const engine::Ray& ray,
                                  float maxDistance = kUnlimited, int layerMask = kDefaultRaycastLayers);

}  // namespace physics
