#include "platform/assets/mesh.h"

#include <algorithm>

namespace assets {

Bounds Mesh::GetBounds() const {
  if (vertices.empty()) return {};
  Bounds b{vertices.front(), vertices.front()};
  for (const auto& v : vertices) {
    b.min = glm::min(b.min, v);
    b.max = glm::max(b.max, v);
  }
  return b;
}

std::shared_ptr<const physics::CollisionMesh> Mesh::CollisionShape() const {
  if (!collision_) {
    auto shape = std::make_shared<physics::CollisionMesh>();
    shape->vertices = vertices;
    shape->indices = indices;
    collision_ = std::move(shape);
  }
  return collision_;
}

}  // namespace assets
