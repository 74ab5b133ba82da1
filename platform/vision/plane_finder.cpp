/*
 * Finds planes in a point cloud by random sampling and keeps a list of known planes up to date.
 * FindPlanes guesses a plane from three points, refits it with FitPlane to the points near it,
 * outlines those with OutlineOnPlane, then repeats on the points left over. MergePlanes matches
 * new planes to known ones and uses OutlineOnPlane again to join their outlines. A plane is a unit
 * normal and an offset throughout, and the normal's sign is arbitrary, so comparisons must accept
 * either direction.
 */
#include "platform/vision/plane_finder.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace vision {

namespace {

// Two directions along the plane, at right angles to each other and to its normal.
std::pair<Eigen::Vector3d, Eigen::Vector3d> InPlaneAxes(const Eigen::Vector3d& normal) {
  // The helper must not be nearly parallel to the normal, or the cross product would shrink
  // towards zero. When x is 0.9 or more, a unit normal's y is at most about 0.44, so the Y axis
  // serves.
  const Eigen::Vector3d helper =
      std::abs(normal.x()) < 0.9 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
  const Eigen::Vector3d u = normal.cross(helper).normalized();
  return {u, normal.cross(u)};
}

}  // namespace

// Its normal is the direction the points spread least along.
bool FitPlane(const std::vector<Eigen::Vector3d>& points, Eigen::Vector3d& normal, double& offset) {
  if (points.size() < 3) return false;
  Eigen::Vector3d mean = Eigen::Vector3d::Zero();
  for (const Eigen::Vector3d& p : points) mean += p;
  mean /= static_cast<double>(points.size());
  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  for (const Eigen::Vector3d& p : points) scatter += (p - mean) * (p - mean).transpose();
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
  if (solver.info() != Eigen::Success) return false;
  // The solver sorts eigenvalues in increasing order, so column 0 is the direction of least
  // spread.
  normal = solver.eigenvectors().col(0).normalized();
  offset = normal.dot(mean);
  return normal.allFinite();
}

void OutlineOnPlane(MapPlane& plane, const std::vector<Eigen::Vector3d>& points) {
  const auto [u, v] = InPlaneAxes(plane.normal);
  std::vector<cv::Point2f> flat;
  flat.reserve(points.size());
  for (const Eigen::Vector3d& p : points)
    flat.emplace_back(static_cast<float>(u.dot(p)), static_cast<float>(v.dot(p)));
  // Cleared before the size check, so fewer than three points leave an empty outline and zero
  // area, not the old ones.
  plane.outline.clear();
  plane.area = 0;
  if (flat.size() < 3) return;
  std::vector<cv::Point2f> hull;
  cv::convexHull(flat, hull);
  plane.area = cv::contourArea(hull);
  // The flat coordinates are dot products measured from the world origin, so the way back starts
  // at the plane's point nearest to it. This needs a unit normal.
  const Eigen::Vector3d origin = plane.normal * plane.offset;
  for (const cv::Point2f& c : hull) plane.outline.push_back(origin + u * c.x + v * c.y);
}

std::vector<MapPlane> FindPlanes(const std::vector<Eigen::Vector3d>& points, const PlaneSearch& search,
                                 std::mt19937& random) {
  std::vector<MapPlane> planes;
  std::vector<Eigen::Vector3d> left = points;
  // Runs parallel to left and keeps each point's index in the caller's list, since positions in
  // left shift after each plane.
  std::vector<std::int64_t> leftIndex(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) leftIndex[i] = static_cast<std::int64_t>(i);
  while (static_cast<int>(planes.size()) < search.maxPlanes &&
         static_cast<int>(left.size()) >= search.minPoints) {
    std::uniform_int_distribution<std::size_t> pick(0, left.size() - 1);
    int bestCount = 0;
    Eigen::Vector3d bestNormal = Eigen::Vector3d::UnitY();
    double bestOffset = 0;
    for (int i = 0; i < search.iterations; ++i) {
      const Eigen::Vector3d& a = left[pick(random)];
      const Eigen::Vector3d& b = left[pick(random)];
      const Eigen::Vector3d& c = left[pick(random)];
      Eigen::Vector3d n = (b - a).cross(c - a);
      const double length = n.norm();
      // The same point picked twice, or three in a line, gives no normal; the try is used up all
      // the same.
      if (length < 1e-12) continue;
      n /= length;
      const double d = n.dot(a);
      int count = 0;
      for (const Eigen::Vector3d& p : left) count += std::abs(n.dot(p) - d) <= search.tolerance;
      if (count > bestCount) {
        bestCount = count;
        bestNormal = n;
        bestOffset = d;
      }
    }
    if (bestCount < search.minPoints) break;
    std::vector<Eigen::Vector3d> on, off;
    for (const Eigen::Vector3d& p : left)
      (std::abs(bestNormal.dot(p) - bestOffset) <= search.tolerance ? on : off).push_back(p);
    MapPlane plane;
    if (!FitPlane(on, plane.normal, plane.offset)) break;
    // The fit may move the plane: its points are those near the fitted plane.
    std::vector<Eigen::Vector3d> fitted;
    std::vector<std::int64_t> offIndex;
    // The split above served only to choose the points for the fit; it is done again against the
    // fitted plane.
    off.clear();
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (std::abs(plane.normal.dot(left[i]) - plane.offset) <= search.tolerance) {
        fitted.push_back(left[i]);
        plane.points.push_back(leftIndex[i]);
      } else {
        off.push_back(left[i]);
        offIndex.push_back(leftIndex[i]);
      }
    }
    // The refit can lose points the sampled plane had; too few ends the whole search, keeping the
    // planes already found.
    if (static_cast<int>(fitted.size()) < search.minPoints) break;
    plane.support = static_cast<int>(fitted.size());
    OutlineOnPlane(plane, fitted);
    planes.push_back(std::move(plane));
    // Points on the accepted plane leave the pool, so no point belongs to two planes of one
    // search.
    left = std::move(off);
    leftIndex = std::move(offIndex);
  }
  return planes;
}

void MergePlanes(std::vector<MapPlane>& known, const std::vector<MapPlane>& found, double degrees,
                 double tolerance) {
  const double cosine = std::cos(degrees * M_PI / 180.0);
  for (const MapPlane& plane : found) {
    MapPlane* same = nullptr;
    for (MapPlane& k : known) {
      const double dot = k.normal.dot(plane.normal);
      // A plane can be written with either sign: normal (0, 1, 0) at 0.5 is also (0, -1, 0) at
      // -0.5. Negating the known offset when the normals oppose makes the two comparable.
      const double offset = dot >= 0 ? k.offset : -k.offset;
      if (std::abs(dot) >= cosine && std::abs(offset - plane.offset) <= tolerance) {
        same = &k;
        break;
      }
    }
    if (!same) {
      // Later planes in found are compared with this one too, so near duplicates within one batch
      // also merge.
      known.push_back(plane);
      continue;
    }
    std::vector<Eigen::Vector3d> corners = same->outline;
    corners.insert(corners.end(), plane.outline.begin(), plane.outline.end());
    same->normal = plane.normal;
    same->offset = plane.offset;
    same->support = plane.support;
    // Must follow the new normal and offset: the old corners lie on the former fit and are
    // projected onto the new one here.
    OutlineOnPlane(*same, corners);
    same->points.insert(same->points.end(), plane.points.begin(), plane.points.end());
    // Sorting comes first because unique removes only neighbouring duplicates: 3, 7, 3 becomes 3,
    // 3, 7 and then 3, 7.
    std::sort(same->points.begin(), same->points.end());
    same->points.erase(std::unique(same->points.begin(), same->points.end()), same->points.end());
  }
}

}  // namespace vision
