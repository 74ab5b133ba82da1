#pragma once
// The map motion tracking builds: keyframes (camera views kept with their features and poses) and the 3D
// points seen in them, each with the descriptor it is matched by. Shared between the tracking and the
// mapping thread under one mutex.

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <vector>

#include "platform/vision/geometry.h"
#include "platform/vision/plane_finder.h"
#include "platform/vision/rigid_transform.h"

namespace vision {

// Keypoints and descriptors of one camera image, with a grid of their positions for searches near a point.
struct FrameFeatures {
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;  // one row of 32 bytes a keypoint, CV_8U
  cv::Size imageSize;

  // The keypoints within `radius` pixels of `at` whose pyramid level lies in [minLevel, maxLevel].
  std::vector<int> Near(cv::Point2f at, float radius, int minLevel, int maxLevel) const;
  void BuildGrid();

  static constexpr int kCellPixels = 32;
  int gridColumns = 0;
  int gridRows = 0;
  std::vector<std::vector<int>> grid;
};

// The nearest and second nearest of descriptors offered one by one, the nearest no further than a bound.
struct NearestTwoOffered {
  explicit NearestTwoOffered(int maxDistance) : distance(maxDistance + 1), second(maxDistance + 1) {}
  void Offer(int candidate, int d) {
    if (d < distance) {
      second = distance;
      distance = d;
      index = candidate;
    } else if (d < second) {
      second = d;
    }
  }
  // One was found, at most `ratio` of the next one's distance.
  bool Distinct(double ratio) const { return index >= 0 && distance <= ratio * second; }

  int index = -1;
  int distance;
  int second;
};

// The scale between pyramid levels of the features, and each level's expected position error.
inline constexpr double kLevelScale = 1.2;
double LevelSigma(int level);

struct Keyframe {
  std::int64_t id = 0;
  std::int64_t frame = 0;  // the camera frame it was made from
  double seconds = 0;
  RigidTransform worldToCamera;
  FrameFeatures features;
  // The map point each keypoint sees, or -1.
  std::vector<std::int64_t> points;
};

struct MapPoint {
  std::int64_t id = 0;
  Eigen::Vector3d position = Eigen::Vector3d::Zero();
  cv::Mat descriptor;  // 1 x 32, CV_8U: the one of its observations nearest to all others
  // keyframe id -> keypoint index
  std::map<std::int64_t, int> observations;
  std::int64_t firstKeyframe = 0;
  // Frames where it should have been seen and where it was found, for culling.
  int visible = 1;
  int found = 1;
};

// How the map's frame becomes the world poses are given in: x_world = scale * rotation * x_map.
struct MapWorld {
  Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
  double scale = 1;
  bool upright = false;  // the floor was found: the world's -Y is up
  bool metric = false;   // the scale is in metres
  // The floor plane (an index into the map's planes) and the keyframe whose camera was `floorHeight` over
  // it, so the scale follows the map as it is adjusted; -1: none.
  std::int64_t floorPlane = -1;
  std::int64_t floorKeyframe = -1;
  double floorHeight = 0;
};

class OdometryMap {
 public:
  std::mutex& Mutex() const { return mutex_; }

  // All below expect the caller to hold Mutex().
  std::int64_t NewKeyframeId() { return nextKeyframe_++; }
  std::int64_t NewPointId() { return nextPoint_++; }
  // New ids from these on (a map read from a file).
  void ContinueIds(std::int64_t keyframe, std::int64_t point) {
    nextKeyframe_ = keyframe;
    nextPoint_ = point;
  }
  Keyframe& AddKeyframe(std::unique_ptr<Keyframe> keyframe);
  MapPoint& AddPoint(MapPoint point);
  void AddObservation(std::int64_t point, std::int64_t keyframe, int keypoint);
  // Drops the point and its observations from every keyframe.
  void RemovePoint(std::int64_t point);
  // Drops one observation; the point goes when fewer than two remain.
  void RemoveObservation(std::int64_t point, std::int64_t keyframe);
  // Picks the point's descriptor anew from its observations.
  void UpdateDescriptor(MapPoint& point);

  Keyframe* FindKeyframe(std::int64_t id);
  MapPoint* FindPoint(std::int64_t id);
  const std::map<std::int64_t, std::unique_ptr<Keyframe>>& Keyframes() const { return keyframes_; }
  const std::map<std::int64_t, MapPoint>& Points() const { return points_; }
  std::map<std::int64_t, MapPoint>& Points() { return points_; }
  // The keyframes sharing the most points with this one (at least `minShared`), most first.
  std::vector<std::int64_t> Covisible(std::int64_t keyframe, std::size_t count, int minShared = 15);
  // The newest keyframes, newest last.
  std::vector<Keyframe*> Newest(std::size_t count);
  void Clear();

  Intrinsics camera;
  // Planes among the points, in the map's frame, as the mapping thread last merged them.
  std::vector<MapPlane> planes;

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::unique_ptr<Keyframe>> keyframes_;
  std::map<std::int64_t, MapPoint> points_;
  std::int64_t nextKeyframe_ = 0;
  std::int64_t nextPoint_ = 0;
};

// Where the camera sees a point given in its own frame, in pixels (centres at whole numbers).
inline Eigen::Vector2d Project(const Intrinsics& k, const Eigen::Vector3d& p) {
  return {k.fx * p.x() / p.z() + k.cx, k.fy * p.y() / p.z() + k.cy};
}

}  // namespace vision
