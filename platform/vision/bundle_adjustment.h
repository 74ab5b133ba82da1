#pragma once
// Bundle adjustment of keyframe poses and map points over their observations (Ceres), robust to wrong
// matches. The caller copies what it adjusts out of the map and writes the result back.

#include <Eigen/Core>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/vision/geometry.h"
#include "platform/vision/rigid_transform.h"

namespace vision {

struct BundleProblem {
  struct View {
    RigidTransform worldToCamera;
    bool fixed = false;
  };
  struct Observation {
    std::int64_t view = 0;
    std::int64_t point = 0;
    Eigen::Vector2d pixel = Eigen::Vector2d::Zero();
    double sigma = 1;  // expected position error in pixels
  };
  Intrinsics camera;
  std::map<std::int64_t, View> views;
  std::map<std::int64_t, Eigen::Vector3d> points;
  std::vector<Observation> observations;
  int iterations = 10;
};

// Adjusts the views not fixed and every point. Returns, per observation, whether its error after the
// adjustment lies within the inlier bound (5.99 squared sigmas).
std::vector<bool> AdjustBundle(BundleProblem& problem);

// The pose of one camera from points it sees (the points held still), robust, starting from `pose`.
// Returns the inliers per observation, as AdjustBundle.
std::vector<bool> AdjustPose(const Intrinsics& camera, const std::vector<Eigen::Vector3d>& points,
                             const std::vector<Eigen::Vector2d>& pixels, const std::vector<double>& sigmas,
                             RigidTransform& pose);

}  // namespace vision
