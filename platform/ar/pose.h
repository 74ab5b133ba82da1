/*
 * A rotation followed by a shift, without scale, that can be applied to points, chained and
 * undone.
 */
#pragma once
// A position and rotation in the world.

#include "platform/engine/math.h"

namespace ar {

struct Pose {
  engine::Vector3 position{0, 0, 0};
  engine::Quaternion rotation{1, 0, 0, 0};

  engine::Vector3 Apply(engine::Vector3 local) const { return position + rotation * local; }
  // The right operand acts first: (a * b).Apply(p) is a.Apply(b.Apply(p)).
  Pose operator*(const Pose& local) const { return {Apply(local.position), rotation * local.rotation}; }
  Pose Inverse() const {
    const engine::Quaternion inv = glm::inverse(rotation);
    return {inv * -position, inv};
  }
};

}  // namespace ar
