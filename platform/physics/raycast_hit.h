#pragma once
// The first collider a ray cast met, and where.

#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace engine {
class SceneObject;
}

namespace physics {

class Collider;

struct RaycastHit {
  engine::Vector3 point{0, 0, 0};
  engine::Vector3 normal{0, 0, 0};
  float distance = 0;
  engine::Ref<Collider> collider;
  engine::Ref<engine::SceneObject> object;
};

}  // namespace physics
