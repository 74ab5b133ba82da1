#pragma once
// How far an estimated camera path lies from the true one once the best similarity (rotation, translation
// and scale) maps one onto the other, as monocular odometry, which knows no scale or origin, is judged.

#include <Eigen/Core>
#include <vector>

namespace vision {

struct AlignedError {
  double rmse = 0;        // root mean square distance after alignment, in the truth's units
  double scale = 1;       // the scale that maps the estimate onto the truth
  double pathLength = 0;  // of the truth positions given
  double largestError = 0;
  // truth = scale * rotation * estimate + translation
  Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
  Eigen::Vector3d translation = Eigen::Vector3d::Zero();
};

// Positions pair by index; fewer than three pairs give an error of zero with the path length alone.
AlignedError AlignSimilarity(const std::vector<Eigen::Vector3d>& estimate,
                             const std::vector<Eigen::Vector3d>& truth);

}  // namespace vision
