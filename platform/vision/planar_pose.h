#pragma once
// The pose of a flat picture from the quad it covers in a camera image and the camera's intrinsics.

#include <array>
#include <optional>

#include "platform/vision/geometry.h"

namespace vision {

// In the camera's frame as the engine keeps it: x right, y up, z forward (left-handed). The picture lies
// in its own XZ plane, centred on its origin, facing its +Y; its top edge is toward +Z.
struct PlanarPose {
  // Row-major rotation from picture to camera.
  std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 3> translation{0, 0, 0};
};

// `width` and `height` are the picture's physical size. None when the quad has no pose in front of the
// camera.
std::optional<PlanarPose> EstimatePlanarPose(const Quad& corners, double width, double height,
                                             const Intrinsics& intrinsics);

}  // namespace vision
