/*
 * Converts values between the vision library's conventions and the package's, with no state kept
 * between calls.
 */
#include "platform/ar/vision_convert.h"

#include <cstddef>
#include <glm/gtc/quaternion.hpp>

namespace ar {

vision::Quad ToPackagePixels(vision::Quad corners) {
  for (cv::Point2f& c : corners) c += cv::Point2f(0.5f, 0.5f);
  return corners;
}

std::array<engine::Vector2, 4> ToVectors(const vision::Quad& corners) {
  std::array<engine::Vector2, 4> out;
  for (std::size_t i = 0; i < 4; ++i) out[i] = engine::Vector2(corners[i].x, corners[i].y);
  return out;
}

// Each axis is scaled on its own: a 1920 x 1080 camera image shown at 960 x 540 gives sx = sy =
// 0.5, so a focal length of 1500 becomes 750. The camera's image size must not be zero.
vision::Intrinsics IntrinsicsFor(const CameraParameters& camera, int width, int height) {
  const double sx = width / static_cast<double>(camera.imageSize.x);
  const double sy = height / static_cast<double>(camera.imageSize.y);
  vision::Intrinsics k;
  k.fx = camera.focalLength.x * sx;
  k.fy = camera.focalLength.y * sy;
  k.cx = camera.principalPoint.x * sx;
  k.cy = camera.principalPoint.y * sy;
  return k;
}

Pose FromPlanarPose(const vision::PlanarPose& pose) {
  glm::mat3 rotation;
  // glm indexes by column first, so row 0, column 2 (element 2 of the source) goes to
  // rotation[2][0]. Without the swap the matrix would be transposed, which is the inverse
  // rotation.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      rotation[col][row] = static_cast<float>(pose.rotation[static_cast<std::size_t>(row * 3 + col)]);
  }
  return {engine::Vector3(static_cast<float>(pose.translation[0]), static_cast<float>(pose.translation[1]),
                          static_cast<float>(pose.translation[2])),
          glm::normalize(glm::quat_cast(rotation))};
}

}  // namespace ar
