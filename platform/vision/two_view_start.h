#pragma once
// The start of a monocular map from two views of matched keypoints: the motion between them from a
// homography (a flat scene, or little depth) or an essential matrix, whichever explains more matches, and
// the matched points placed in 3D, provided the views are far enough apart to see them in depth.

#include <Eigen/Core>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "platform/vision/geometry.h"
#include "platform/vision/rigid_transform.h"

namespace vision {

struct TwoViewStart {
  RigidTransform firstToSecond;  // |t| = 1
  // Per match: its 3D point in the first view's frame, when it was placed.
  std::vector<std::optional<Eigen::Vector3d>> points;
  int placed = 0;
  double medianParallaxDegrees = 0;
  bool fromHomography = false;
};

struct TwoViewRules {
  int minPlaced = 60;
  double minParallaxDegrees = 1.0;
};

// None when the matches cannot tell the motion or the views lack the parallax.
std::optional<TwoViewStart> StartFromTwoViews(const Intrinsics& camera, const std::vector<cv::Point2f>& first,
                                              const std::vector<cv::Point2f>& second,
                                              const TwoViewRules& rules = {});

// The point two views see at these pixels (linear, then checked): none when it lies behind either view,
// its rays meet at less than `minParallaxDegrees` or it lands more than `maxPixels` from either pixel.
std::optional<Eigen::Vector3d> Triangulate(const Intrinsics& camera, const RigidTransform& worldToFirst,
                                           const RigidTransform& worldToSecond, cv::Point2f first,
                                           cv::Point2f second, double maxPixelsFirst, double maxPixelsSecond,
                                           double minParallaxDegrees, double* parallaxDegrees = nullptr);

}  // namespace vision
