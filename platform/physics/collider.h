#pragma once
// Base of the shapes that ray casts hit and rigid bodies collide with. A collider follows its scene object's
// transform and takes part only while it is enabled and its object is active in a scene; template objects
// never take part.

#include "platform/engine/math.h"
#include "platform/engine/script.h"

namespace physics {

class PhysicsWorld;

class Collider : public engine::Script {
 public:
  Collider() = default;
  // A copy starts outside every world and joins its engine's world when it becomes enabled in a scene.
  Collider(const Collider& other) : engine::Script(other), center(other.center) {}
  ~Collider() override;

  // The shape's centre in the object's local space.
  engine::Vector3 center{0, 0, 0};

  // The enabled flag is read by the registrations, through SetEnabled.
  template <class V>
  void Fields(V& v) {
    v("center", center);
  }

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
};

}  // namespace physics
