#pragma once
// An axis-aligned box in its object's local space, scaled with the object.

#include "platform/physics/collider.h"

namespace physics {

class BoxCollider : public Collider {
 public:
  engine::Vector3 size{1, 1, 1};

  template <class V>
  void Fields(V& v) {
    Collider::Fields(v);
    v("size", size);
  }
};

}  // namespace physics
