#pragma once
// Dense mesh blocks from the planes motion tracking found in a real camera's pictures: each plane's outline
// triangulated into a block of its own, grown as the plane grows, so balls bounce on the real floor and
// table.

#include <functional>
#include <vector>

#include "platform/ar/camera_motion_tracking.h"
#include "platform/ar/dense_mesh_source.h"

namespace ar {

class PlaneMeshSource final : public DenseMeshSource {
 public:
  // `motion` gives motion tracking's latest (CameraMotionTracking::Latest).
  explicit PlaneMeshSource(std::function<CameraMotion()> motion) : motion_(std::move(motion)) {}
  const std::vector<DenseMeshBlockData>& Blocks() override;

 private:
  std::function<CameraMotion()> motion_;
  std::vector<DenseMeshBlockData> blocks_;
};

}  // namespace ar
