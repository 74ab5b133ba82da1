/*
 * Cuts flat surfaces into cells and turns a cell into a mesh block of two triangles once the
 * camera has seen its centre. AddSurface fixes a surface's grid, and AddFloor goes through it.
 * Blocks runs Refresh when the device's frame index has changed since the last call, and Refresh
 * appends blocks for newly seen cells. Blocks accumulate: none is altered or removed here once
 * made.
 */
#include "platform/ar/sim/dense_mesh_simulator.h"

#include <cmath>
#include <stdexcept>

#include "platform/ar/map_system.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/engine/engine.h"

namespace ar::sim {

DenseMeshSimulator& DenseMeshSimulator::Install(engine::Engine& engine, DeviceSimulator& device) {
  auto mesher = std::make_unique<DenseMeshSimulator>(device);
  // The reference is taken before the pointer moves to the mapping system, which then owns the
  // mesher.
  DenseMeshSimulator& ref = *mesher;
  MappingSystem::Of(engine).SetDenseMeshSource(std::move(mesher));
  return ref;
}

void DenseMeshSimulator::AddSurface(const Pose& pose, engine::Vector2 size) {
  if (!(size.x > 0 && size.y > 0)) throw std::invalid_argument("AddSurface: a surface needs a positive size");
  // Cells shrink to fit the surface: 1.2 m in 0.5 m cells gives 2.4, so 3 columns of 0.4 m. The
  // small subtraction keeps a rounding error such as 2.00001 from adding a column, and max keeps
  // at least one.
  const int columns = std::max(1, static_cast<int>(std::ceil(size.x / blockSize_ - 1e-4f)));
  const int rows = std::max(1, static_cast<int>(std::ceil(size.y / blockSize_ - 1e-4f)));
  surfaces_.push_back({pose, size, columns, rows});
}

void DenseMeshSimulator::AddFloor(float height, float size) {
  AddSurface(Pose{engine::Vector3(0, height, 0), engine::Quaternion(1, 0, 0, 0)},
             engine::Vector2(size, size));
}

void DenseMeshSimulator::SetBlockSize(float metres) {
  if (!(metres > 0)) throw std::invalid_argument("SetBlockSize: takes a positive size");
  blockSize_ = metres;
}

const std::vector<DenseMeshBlockData>& DenseMeshSimulator::Blocks() {
  // A surface added after this frame's refresh is meshed only once the index changes again.
  if (device_.FrameIndex() != refreshedFrame_) {
    refreshedFrame_ = device_.FrameIndex();
    Refresh();
  }
  return blocks_;
}

void DenseMeshSimulator::Refresh() {
  // Without tracking nothing new is meshed, but earlier blocks stay in the list.
  if (device_.WorldTrackingStatus() == TrackingStatus::NotTracking) return;
  const CameraView view(device_, range_);
  for (std::size_t s = 0; s < surfaces_.size(); ++s) {
    const Surface& surface = surfaces_[s];
    const float cellWidth = surface.size.x / static_cast<float>(surface.columns);
    const float cellDepth = surface.size.y / static_cast<float>(surface.rows);
    for (int row = 0; row < surface.rows; ++row) {
      for (int column = 0; column < surface.columns; ++column) {
        // Surface 1, row 2, column 3 gives 0x100020003.
        const std::uint64_t id = (static_cast<std::uint64_t>(s) << 32) |
                                 (static_cast<std::uint64_t>(row) << 16) | static_cast<std::uint64_t>(column);
        if (meshed_.count(id)) continue;
        const float x0 = -surface.size.x * 0.5f + cellWidth * static_cast<float>(column);
        const float z0 = -surface.size.y * 0.5f + cellDepth * static_cast<float>(row);
        const engine::Vector3 centre =
            surface.pose.Apply(engine::Vector3(x0 + cellWidth * 0.5f, 0, z0 + cellDepth * 0.5f));
        if (!view.Sees(centre)) continue;
        meshed_.insert(id);
        DenseMeshBlockData block;
        block.id = id;
        block.version = 1;
        block.vertices = {surface.pose.Apply(engine::Vector3(x0, 0, z0)),
                          surface.pose.Apply(engine::Vector3(x0, 0, z0 + cellDepth)),
                          surface.pose.Apply(engine::Vector3(x0 + cellWidth, 0, z0 + cellDepth)),
                          surface.pose.Apply(engine::Vector3(x0 + cellWidth, 0, z0))};
        // Wound so the triangles face the surface's +Y in the left-handed world.
        block.indices = {0, 1, 2, 0, 2, 3};
        blocks_.push_back(std::move(block));
      }
    }
  }
}

}  // namespace ar::sim
