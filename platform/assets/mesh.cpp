/*
 * Grows a box from a mesh's first vertex over all its vertices; no vertices give zeros.
 */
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

}  // namespace assets
