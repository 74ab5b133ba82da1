#pragma once
// Dense meshing in the simulated room: flat surfaces cut into square cells, each cell becoming a mesh block
// the first time the camera sees its centre.

#include <cstdint>
#include <set>
#include <vector>

#include "platform/ar/dense_mesh_source.h"
#include "platform/ar/pose.h"

namespace engine {
class Engine;
}

namespace ar::sim {

class DeviceSimulator;

class DenseMeshSimulator final : public DenseMeshSource {
 public:
  explicit DenseMeshSimulator(DeviceSimulator& device) : device_(device) {}
  // Makes a dense mesh simulator the AR package's mesh source for this engine and returns it.
  static DenseMeshSimulator& Install(engine::Engine& engine, DeviceSimulator& device);

  // A rectangle `size.x` by `size.y` metres in the local XZ plane of `pose`, centred on it, facing its +Y.
  void AddSurface(const Pose& pose, engine::Vector2 size);
  // A floor at `height`, `size` metres square, centred below the origin.
  void AddFloor(float height, float size);
  // Edge of a block's cell; 0.5 m by default. Applies to surfaces added afterwards.
  void SetBlockSize(float metres);
  // Cells farther than this from the camera are not meshed; 5 m by default.
  void SetMeshRange(float metres) { range_ = metres; }

  const std::vector<DenseMeshBlockData>& Blocks() override;

 private:
  struct Surface {
    Pose pose;
    engine::Vector2 size;
    int columns;
    int rows;
  };
  void Refresh();

  DeviceSimulator& device_;
  std::vector<Surface> surfaces_;
  float blockSize_ = 0.5f;
  float range_ = 5;
  std::set<std::uint64_t> meshed_;
  std::vector<DenseMeshBlockData> blocks_;
  std::int64_t refreshedFrame_ = -1;
};

}  // namespace ar::sim
