#pragma once
// Triangles with their vertex attributes, as drawn by mesh renderers and hit by mesh colliders.

#include <cstdint>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace assets {

struct Bounds {
  engine::Vector3 min{0, 0, 0};
  engine::Vector3 max{0, 0, 0};
  engine::Vector3 Center() const { return (min + max) * 0.5f; }
  engine::Vector3 Size() const { return max - min; }
};

class Mesh : public engine::Object {
 public:
  std::vector<engine::Vector3> vertices;
  std::vector<engine::Vector3> normals;  // empty or one per vertex
  std::vector<engine::Vector2> uv;       // empty or one per vertex
  std::vector<std::uint32_t> indices;    // three per triangle

  int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
  Bounds GetBounds() const;
};

}  // namespace assets
