#pragma once
// A sphere in its object's local space; its radius grows with the largest axis of the object's scale.

#include "platform/physics/collider.h"

namespace physics {

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;

  template <class V>
  void Fields(V& v) {
    Collider::Fields(v);
    v("radius", radius);
  }
};

}  // namespace physics
