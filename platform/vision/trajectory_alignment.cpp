/*
 * Fits the similarity by Umeyama's closed-form least squares, then measures the distances that
 * remain over the same pairs. Where the inputs differ in length, the longer one's surplus is
 * ignored.
 */
#include "platform/vision/trajectory_alignment.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>

namespace vision {

AlignedError AlignSimilarity(const std::vector<Eigen::Vector3d>& estimate,
                             const std::vector<Eigen::Vector3d>& truth) {
  AlignedError out;
  const std::size_t n = std::min(estimate.size(), truth.size());
  for (std::size_t i = 1; i < n; ++i) out.pathLength += (truth[i] - truth[i - 1]).norm();
  if (n < 3) return out;
  Eigen::Matrix3Xd from(3, static_cast<Eigen::Index>(n)), to(3, static_cast<Eigen::Index>(n));
  for (std::size_t i = 0; i < n; ++i) {
    from.col(static_cast<Eigen::Index>(i)) = estimate[i];
    to.col(static_cast<Eigen::Index>(i)) = truth[i];
  }
  const Eigen::Matrix4d t = Eigen::umeyama(from, to, true);
  // The upper block is the scale times a rotation, whose determinant is 1, so its determinant is
  // the scale cubed: a scale of 2 gives 8.
  out.scale = std::cbrt(t.topLeftCorner<3, 3>().determinant());
  out.rotation = t.topLeftCorner<3, 3>() / out.scale;
  out.translation = t.topRightCorner<3, 1>();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Eigen::Vector3d mapped = (t * estimate[i].homogeneous()).head<3>();
    const double e = (mapped - truth[i]).norm();
    sum += e * e;
    out.largestError = std::max(out.largestError, e);
  }
  out.rmse = std::sqrt(sum / static_cast<double>(n));
  return out;
}

}  // namespace vision
