// Starting a map from two views of known points: the motion found from a homography for a flat scene and
// from an essential matrix for a deep one, and no start without the parallax to see depth.

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "platform/vision/two_view_start.h"

namespace {

const vision::Intrinsics kCamera{420, 420, 319.5, 239.5};

struct TwoViewCase {
  const char* name;
  int flat;              // 0: points at all depths; 1: on a wall 3 ahead; 2: on a floor 1.4 below
  Eigen::Vector3d step;  // the second camera's position in the first's frame
  double turnDegrees;    // about the vertical
  bool starts;
};

TEST(TwoViewStartTest, FindsTheMotionOnlyWithParallax) {
  const TwoViewCase cases[] = {
      {"a deep scene seen from a step aside", 0, {0.15, 0, 0}, 4, true},
      {"a wall seen from a step aside", 1, {0.3, 0.05, 0}, 3, true},
      // The two motions a homography allows both explain the floor seen from these two views alone.
      {"a floor seen from a step aside and ahead", 2, {0.3, -0.3, 0.5}, 5, false},
      {"a turn on the spot", 0, {0, 0, 0}, 6, false},
      {"a step too small for the depth", 0, {0.004, 0, 0}, 0, false},
  };
  for (const TwoViewCase& c : cases) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> across(-1.5, 1.5), deep(2.5, 5.0), pixelNoise(-0.4, 0.4);
    const Eigen::Matrix3d turn =
        Eigen::AngleAxisd(c.turnDegrees * M_PI / 180, Eigen::Vector3d::UnitY()).toRotationMatrix();
    // The second view: x2 = R (x1 - step).
    const vision::RigidTransform second{turn, -(turn * c.step)};
    std::vector<cv::Point2f> a, b;
    while (a.size() < 300) {
      const Eigen::Vector3d p = c.flat == 1 ? Eigen::Vector3d(across(random), across(random) * 0.7, 3.0)
                                : c.flat == 2
                                    ? Eigen::Vector3d(across(random), 1.4, deep(random))
                                    : Eigen::Vector3d(across(random), across(random) * 0.7, deep(random));
      const Eigen::Vector3d q = second.Apply(p);
      if (q.z() <= 0.1) continue;
      a.emplace_back(static_cast<float>(kCamera.fx * p.x() / p.z() + kCamera.cx + pixelNoise(random)),
                     static_cast<float>(kCamera.fy * p.y() / p.z() + kCamera.cy + pixelNoise(random)));
      b.emplace_back(static_cast<float>(kCamera.fx * q.x() / q.z() + kCamera.cx + pixelNoise(random)),
                     static_cast<float>(kCamera.fy * q.y() / q.z() + kCamera.cy + pixelNoise(random)));
    }
    const auto start = vision::StartFromTwoViews(kCamera, a, b);
    ASSERT_EQ(start.has_value(), c.starts) << c.name;
    if (!start) continue;
    EXPECT_EQ(start->fromHomography, c.flat != 0) << c.name;
    const Eigen::AngleAxisd rotationError(start->firstToSecond.r * turn.transpose());
    EXPECT_LT(rotationError.angle() * 180 / M_PI, 0.5) << c.name;
    // The translation's direction: the second camera's centre seen from the first.
    const Eigen::Vector3d direction = start->firstToSecond.Centre().normalized();
    EXPECT_GT(direction.dot(c.step.normalized()), 0.99) << c.name;
    EXPECT_GE(start->placed, 200) << c.name;
  }
}

}  // namespace
