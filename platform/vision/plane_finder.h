#pragma once
// Planes among map points: found by RANSAC one after another (each plane's points set aside before the
// next is looked for), fitted to their points by least squares, with their extent as the convex outline of
// those points; planes found again as the map grows are merged into the ones known.

#include <Eigen/Core>
#include <cstdint>
#include <random>
#include <vector>

namespace vision {

struct MapPlane {
  Eigen::Vector3d normal = Eigen::Vector3d::UnitY();  // unit
  double offset = 0;                                  // the plane holds x with normal . x = offset
  // The outline's corners in order, on the plane.
  std::vector<Eigen::Vector3d> outline;
  double area = 0;
  int support = 0;  // points on it when last found
  // The points on it: indices into the points given to FindPlanes, map point ids once in a map. Not kept in
  // map files.
  std::vector<std::int64_t> points;
};

struct PlaneSearch {
  double tolerance = 0.01;  // how far a point may lie off its plane
  int minPoints = 40;
  int maxPlanes = 4;
  int iterations = 300;
};

// The planes among the points, the best supported first.
std::vector<MapPlane> FindPlanes(const std::vector<Eigen::Vector3d>& points, const PlaneSearch& search,
                                 std::mt19937& random);

// Folds newly found planes into the known ones: a plane facing the same way (within `degrees`) at the same
// offset (within `tolerance`) as a known one replaces its fit and widens its outline to both; others are
// added. Their points join.
void MergePlanes(std::vector<MapPlane>& known, const std::vector<MapPlane>& found, double degrees,
                 double tolerance);

// The least-squares plane through the points; false for fewer than three or no plane.
bool FitPlane(const std::vector<Eigen::Vector3d>& points, Eigen::Vector3d& normal, double& offset);

// The convex outline of points projected onto the plane, and its area.
void OutlineOnPlane(MapPlane& plane, const std::vector<Eigen::Vector3d>& points);

}  // namespace vision
