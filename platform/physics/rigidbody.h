#pragma once
// A body moved by the physics step: gravity, velocity and forces, colliding through the first collider on
// its object. Without a collider it still falls but hits nothing.

#include "platform/engine/math.h"
#include "platform/engine/script.h"

namespace physics {

class PhysicsWorld;

enum class ForceMode {
  Force,           // a force in newtons, applied over the next physics step
  Acceleration,    // like Force, without the mass
  Impulse,         // a change of momentum, now
  VelocityChange,  // a change of velocity, now
};

class Rigidbody : public engine::Script {
 public:
  Rigidbody() = default;
  Rigidbody(const Rigidbody& other);
  ~Rigidbody() override;

  float mass = 1;
  bool useGravity = true;
  // Moved only by its transform, never by the physics step; other bodies still hit it.
  bool isKinematic = false;
  // Sweeps a sphere along each step's motion so a fast body stops at what it would pass through in one
  // step (a thin mesh, a wall). Works for a box or sphere collider centred on its object; the sphere has
  // the collider's radius (a box's smallest half extent).
  bool continuousCollision = false;
  // World space, metres per second; the physics step reads and writes it.
  engine::Vector3 velocity{0, 0, 0};
  // World space, radians per second.
  engine::Vector3 angularVelocity{0, 0, 0};

  // The enabled flag is read by the registration, through SetEnabled.
  template <class V>
  void Fields(V& v) {
    v("mass", mass);
    v("useGravity", useGravity);
    v("isKinematic", isKinematic);
    v("velocity", velocity);
  }

  void AddForce(engine::Vector3 force, ForceMode mode = ForceMode::Force);
  // Forces waiting for the next physics step, in newtons.
  engine::Vector3 PendingForce() const { return pendingForce_; }

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  engine::Vector3 pendingForce_{0, 0, 0};
};

}  // namespace physics
