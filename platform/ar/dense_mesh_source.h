#pragma once
// What the device meshes of the room: blocks of triangles that appear and grow as surfaces come into view.

#include <cstdint>
#include <vector>

#include "platform/engine/math.h"

namespace ar {

struct DenseMeshBlockData {
  std::uint64_t id = 0;
  // Rises whenever the block's triangles change.
  int version = 0;
  std::vector<engine::Vector3> vertices;  // in the device's world
  std::vector<std::uint32_t> indices;     // three per triangle
};

class DenseMeshSource {
 public:
  virtual ~DenseMeshSource() = default;
  // Every block meshed so far, brought up to date with this frame.
  virtual const std::vector<DenseMeshBlockData>& Blocks() = 0;
};

}  // namespace ar
