#include "platform/ar/plane_mesh_source.h"

namespace ar {

const std::vector<DenseMeshBlockData>& PlaneMeshSource::Blocks() {
  const CameraMotion motion = motion_();
  for (std::size_t i = 0; i < motion.planeOutlines.size(); ++i) {
    const std::vector<engine::Vector3>& outline = motion.planeOutlines[i];
    if (outline.size() < 3) continue;
    if (i >= blocks_.size()) blocks_.resize(i + 1);
    DenseMeshBlockData& block = blocks_[i];
    block.id = i + 1;
    // The outline is convex: a fan from its centre covers it.
    std::vector<engine::Vector3> vertices = outline;
    engine::Vector3 centre(0, 0, 0);
    for (const engine::Vector3& v : outline) centre += v;
    vertices.push_back(centre / static_cast<float>(outline.size()));
    if (vertices == block.vertices) continue;
    block.vertices = std::move(vertices);
    block.indices.clear();
    const auto middle = static_cast<std::uint32_t>(outline.size());
    for (std::uint32_t k = 0; k < middle; ++k)
      block.indices.insert(block.indices.end(), {middle, k, (k + 1) % middle});
    ++block.version;
  }
  // Planes not yet outlined leave empty blocks behind them, which mesh nothing.
  return blocks_;
}

}  // namespace ar
