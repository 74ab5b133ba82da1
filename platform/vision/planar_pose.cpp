#include "platform/vision/planar_pose.h"

#include <opencv2/calib3d.hpp>
#include <vector>

namespace vision {

std::optional<PlanarPose> EstimatePlanarPose(const Quad& corners, double width, double height,
                                             const Intrinsics& k) {
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  // Solved in a plane frame (u right, v up, z = 0), then brought into the picture's XZ plane.
  const double hw = width / 2;
  const double hh = height / 2;
  const std::vector<cv::Point3d> object = {{-hw, hh, 0}, {hw, hh, 0}, {hw, -hh, 0}, {-hw, -hh, 0}};
  const std::vector<cv::Point2d> image(corners.begin(), corners.end());
  const cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  cv::Mat rvec, tvec;
  if (!cv::solvePnP(object, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE))
    return std::nullopt;
  cv::Matx33d r;
  cv::Rodrigues(rvec, r);
  const cv::Vec3d t(tvec);
  if (!(t[2] > 0)) return std::nullopt;
  // Image rows run down, the engine's y up: flip y. The plane frame's (u, v, z) is the picture's (x, z, y).
  const cv::Matx33d flipY(1, 0, 0, 0, -1, 0, 0, 0, 1);
  const cv::Matx33d planeFromPicture(1, 0, 0, 0, 0, 1, 0, 1, 0);
  const cv::Matx33d rotation = flipY * r * planeFromPicture;
  PlanarPose pose;
  for (int i = 0; i < 9; ++i) pose.rotation[static_cast<std::size_t>(i)] = rotation.val[i];
  pose.translation = {t[0], -t[1], t[2]};
  return pose;
}

}  // namespace vision
