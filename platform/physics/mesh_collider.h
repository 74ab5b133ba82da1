#pragma once
// A triangle mesh in its object's local space, for static geometry that casts and bodies hit.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/math.h"
#include "platform/physics/collider.h"

namespace assets {
class Mesh;
}

namespace physics {

// Triangles shared by every collider made from the same mesh: three indices per triangle.
struct CollisionMesh {
  std::vector<engine::Vector3> vertices;
  std::vector<std::uint32_t> indices;
};

class MeshCollider : public Collider {
 public:
  // None, or a mesh without triangles, gives a collider that nothing hits.
  std::shared_ptr<const CollisionMesh> mesh;
};

// The triangles of a complete mesh, for colliders; copies made from one template share them.
std::shared_ptr<const CollisionMesh> CollisionShapeOf(const assets::Mesh& mesh);

}  // namespace physics
