/*
 * Estimates the relative motion of two calibrated views and triangulates their matches. A
 * homography and an essential matrix are both fitted by RANSAC, their inlier counts pick one, and
 * a motion it yields is judged by how many inliers triangulate well. The motion chosen is refined
 * together with its points by bundle adjustment, after which the points are triangulated again.
 * Results are in the first view's frame with a translation of length one, since two views alone
 * carry no scale.
 */
#include "platform/vision/two_view_start.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/eigen.hpp>

#include "platform/vision/bundle_adjustment.h"

namespace vision {

namespace {

Eigen::Vector3d Ray(const Intrinsics& k, cv::Point2f p) {
  return Eigen::Vector3d((p.x - k.cx) / k.fx, (p.y - k.cy) / k.fy, 1.0);
}

struct Hypothesis {
  RigidTransform motion;
  std::vector<std::optional<Eigen::Vector3d>> points;
  int placed = 0;
  double medianParallax = 0;
};

// Places the inlier matches under one candidate motion, with the first view at the origin. A match
// counts when it lands within 2 pixels in both views and its rays differ by at least 0.25 degrees;
// the others keep an empty entry, so indices still match the inputs. That low limit lets far
// points count, while the caller judges the median.
Hypothesis Check(const Intrinsics& k, const RigidTransform& motion, const std::vector<cv::Point2f>& first,
                 const std::vector<cv::Point2f>& second, const std::vector<unsigned char>& inliers) {
  Hypothesis h;
  h.motion = motion;
  h.points.resize(first.size());
  std::vector<double> parallaxes;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (!inliers[i]) continue;
    double parallax = 0;
    h.points[i] = Triangulate(k, RigidTransform{}, motion, first[i], second[i], 2.0, 2.0, 0.25, &parallax);
    if (!h.points[i]) continue;
    ++h.placed;
    parallaxes.push_back(parallax);
  }
  if (!parallaxes.empty()) {
    std::nth_element(parallaxes.begin(), parallaxes.begin() + static_cast<long>(parallaxes.size() / 2),
                     parallaxes.end());
    h.medianParallax = parallaxes[parallaxes.size() / 2];
  }
  return h;
}

RigidTransform FromCv(const cv::Mat& r, const cv::Mat& t) {
  RigidTransform out;
  cv::cv2eigen(r, out.r);
  Eigen::Vector3d tv;
  cv::cv2eigen(t, tv);
  out.t = tv;
  return out;
}

}  // namespace

std::optional<Eigen::Vector3d> Triangulate(const Intrinsics& camera, const RigidTransform& worldToFirst,
                                           const RigidTransform& worldToSecond, cv::Point2f first,
                                           cv::Point2f second, double maxPixelsFirst, double maxPixelsSecond,
                                           double minParallaxDegrees, double* parallaxDegrees) {
  const Eigen::Vector3d a = Ray(camera, first);
  const Eigen::Vector3d b = Ray(camera, second);
  Eigen::Matrix<double, 3, 4> p1, p2;
  p1 << worldToFirst.r, worldToFirst.t;
  p2 << worldToSecond.r, worldToSecond.t;
  Eigen::Matrix4d m;
  // A point X seen at (x, y) satisfies x (row 2 · X) = row 0 · X, and likewise for y. Two views
  // give four such equations, solved by the right singular vector of the smallest singular value,
  // which Eigen puts last.
  m.row(0) = a.x() * p1.row(2) - p1.row(0);
  m.row(1) = a.y() * p1.row(2) - p1.row(1);
  m.row(2) = b.x() * p2.row(2) - p2.row(0);
  m.row(3) = b.y() * p2.row(2) - p2.row(1);
  const Eigen::JacobiSVD<Eigen::Matrix4d> svd(m, Eigen::ComputeFullV);
  const Eigen::Vector4d x = svd.matrixV().col(3);
  if (std::abs(x.w()) < 1e-12) return std::nullopt;
  const Eigen::Vector3d point = x.head<3>() / x.w();
  if (!point.allFinite()) return std::nullopt;
  const Eigen::Vector3d inFirst = worldToFirst.Apply(point);
  const Eigen::Vector3d inSecond = worldToSecond.Apply(point);
  if (inFirst.z() <= 0 || inSecond.z() <= 0) return std::nullopt;
  const Eigen::Vector3d rayFirst = point - worldToFirst.Centre();
  const Eigen::Vector3d raySecond = point - worldToSecond.Centre();
  const double cosine = rayFirst.dot(raySecond) / (rayFirst.norm() * raySecond.norm());
  const double parallax = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / CV_PI;
  // Written before the limit is applied, so a caller can read the angle of a point refused for too
  // little of it; the returns above leave it untouched. A point 50 baselines away, abreast of the
  // camera, has about 1.15 degrees.
  if (parallaxDegrees) *parallaxDegrees = parallax;
  if (parallax < minParallaxDegrees) return std::nullopt;
  const auto error = [&](const Eigen::Vector3d& p, cv::Point2f pixel) {
    return std::hypot(camera.fx * p.x() / p.z() + camera.cx - pixel.x,
                      camera.fy * p.y() / p.z() + camera.cy - pixel.y);
  };
  if (error(inFirst, first) > maxPixelsFirst || error(inSecond, second) > maxPixelsSecond)
    return std::nullopt;
  return point;
}

std::optional<TwoViewStart> StartFromTwoViews(const Intrinsics& camera, const std::vector<cv::Point2f>& first,
                                              const std::vector<cv::Point2f>& second,
                                              const TwoViewRules& rules) {
  if (first.size() != second.size() || static_cast<int>(first.size()) < rules.minPlaced) return std::nullopt;
  const cv::Matx33d k(camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1);
  std::vector<unsigned char> essentialInliers, homographyInliers;
  const cv::Mat e = cv::findEssentialMat(first, second, k, cv::RANSAC, 0.999, 1.0, essentialInliers);
  const cv::Mat h = cv::findHomography(first, second, cv::RANSAC, 2.0, homographyInliers, 2000, 0.999);
  const int essentialCount = e.rows == 3 ? cv::countNonZero(essentialInliers) : 0;
  const int homographyCount = h.empty() ? 0 : cv::countNonZero(homographyInliers);
  if (essentialCount == 0 && homographyCount == 0) return std::nullopt;
  // With 90 homography and 100 essential inliers the share is 0.47 and the homography is taken;
  // with 70 and 100 it is 0.41 and the essential matrix is.
  const bool useHomography =
      homographyCount > 0 && static_cast<double>(homographyCount) / (homographyCount + essentialCount) > 0.45;

  const auto essential = [&]() -> std::optional<Hypothesis> {
    if (essentialCount == 0) return std::nullopt;
    cv::Mat r, t;
    // recoverPose narrows the mask it is given, so it gets a copy and Check still sees the full
    // set of inliers.
    std::vector<unsigned char> mask = essentialInliers;
    // Several solutions may come stacked, 3 rows each: the first is taken.
    cv::recoverPose(e.rowRange(0, 3), first, second, k, r, t, mask);
    return Check(camera, FromCv(r, t), first, second, essentialInliers);
  };
  // Besides the fixed minimum, 0.6 of the inliers must be placed: 150 inliers need 90, or the
  // motion does not account for the matches behind it.
  const auto acceptable = [&](const Hypothesis& h, int inliers) {
    return h.placed >= rules.minPlaced && h.placed >= 0.6 * inliers &&
           h.medianParallax >= rules.minParallaxDegrees;
  };
  std::optional<Hypothesis> chosen;
  bool fromHomography = false;
  if (useHomography) {
    std::vector<cv::Mat> rotations, translations, normals;
    cv::decomposeHomographyMat(h, k, rotations, translations, normals);
    std::vector<Hypothesis> hypotheses;
    for (std::size_t i = 0; i < rotations.size(); ++i) {
      RigidTransform motion = FromCv(rotations[i], translations[i]);
      const double length = motion.t.norm();
      // A translation of about zero is a pure turn, which gives no depth. The others come in units
      // of the plane's distance and are brought to length one.
      if (length < 1e-9) continue;
      motion.t /= length;
      hypotheses.push_back(Check(camera, motion, first, second, homographyInliers));
    }
    std::sort(hypotheses.begin(), hypotheses.end(),
              [](const Hypothesis& a, const Hypothesis& b) { return a.placed > b.placed; });
    // A homography's solutions must not explain the points almost equally well: when they do, the views
    // are too close to tell them apart and a later view decides.
    if (!hypotheses.empty() &&
        (hypotheses.size() == 1 || hypotheses[1].placed < 0.75 * hypotheses[0].placed) &&
        acceptable(hypotheses[0], homographyCount)) {
      chosen = hypotheses[0];
      fromHomography = true;
    }
  }
  // A scene a homography explains is flat: the essential matrix, ambiguous there, is no help.
  if (!chosen && !useHomography) {
    std::optional<Hypothesis> e5 = essential();
    if (e5 && acceptable(*e5, essentialCount)) chosen = std::move(e5);
  }
  if (!chosen) return std::nullopt;
  Hypothesis& best = *chosen;
  // The motion from a minimal sample, refined over all the points placed, then placed again.
  BundleProblem problem;
  problem.camera = camera;
  problem.iterations = 10;
  // Holding the first view fixes origin and orientation but not scale, so the translation's length
  // may change and is set back to one below.
  problem.views[0] = {RigidTransform{}, true};
  problem.views[1] = {best.motion, false};
  for (std::size_t i = 0; i < best.points.size(); ++i) {
    if (!best.points[i]) continue;
    const auto id = static_cast<std::int64_t>(i);
    problem.points[id] = *best.points[i];
    problem.observations.push_back({0, id, {first[i].x, first[i].y}, 1.0});
    problem.observations.push_back({1, id, {second[i].x, second[i].y}, 1.0});
  }
  AdjustBundle(problem);
  RigidTransform refined = problem.views[1].worldToCamera;
  const double length = refined.t.norm();
  if (length > 1e-9) {
    refined.t /= length;
    std::vector<unsigned char> placed(best.points.size(), 0);
    for (std::size_t i = 0; i < best.points.size(); ++i) placed[i] = best.points[i].has_value();
    Hypothesis again = Check(camera, refined, first, second, placed);
    // The refinement is kept unless it loses more than about a tenth: of 75 placed, 67 suffice by
    // integer division. Otherwise the motion and points from before it stand.
    if (again.placed >= best.placed * 9 / 10) best = std::move(again);
  }
  TwoViewStart out;
  out.firstToSecond = best.motion;
  out.points = best.points;
  out.placed = best.placed;
  out.medianParallaxDegrees = best.medianParallax;
  out.fromHomography = fromHomography;
  return out;
}

}  // namespace vision
