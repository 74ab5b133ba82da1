#pragma once
// Monocular visual odometry: the camera's motion and a sparse map of 3D points from the pixels of a
// calibrated camera alone. It starts a map from two views with enough parallax, then follows each frame
// against the map (a constant-velocity guess, points searched near where they should appear, a robust
// pose fit), makes keyframes as the view changes, and hands them to the mapping thread (new points, culling,
// local bundle adjustment). Lost, it finds its place again against the keyframes.
//
// A monocular map has no metric scale: its unit is the median depth of the points first seen.

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <vector>

#include "platform/vision/geometry.h"
#include "platform/vision/odometry_map.h"
#include "platform/vision/rigid_transform.h"

namespace vision {

class LocalMapper;

enum class OdometryStatus { NotTracking, Limited, Tracking };

struct OdometrySettings {
  int features = 1000;
  // Waits for the mapping thread after each keyframe, so the same frames always give the same map (tests).
  bool waitForMapping = false;
  // Matched map points a frame needs to count as tracking, and below which it is lost.
  int trackingMatches = 30;
  int lostBelow = 15;
  // The camera's height over the floor when the floor is first found, which gives the map its scale
  // (metres) unless one is set before; 0: the map keeps its own unit.
  double cameraHeight = 1.4;
};

struct OdometryFrame {
  std::int64_t frame = 0;
  double seconds = 0;
  OdometryStatus status = OdometryStatus::NotTracking;
  // Camera to world, in the library's camera frame (+X right, +Y down, +Z ahead); absent while not tracking.
  // Once the floor is found the world is turned so its -Y is up, and scaled to metres (see World).
  std::optional<RigidTransform> cameraToWorld;
  // The same in the map's own frame (the first keyframe's, in its first unit), which never turns or scales.
  std::optional<RigidTransform> cameraToMap;
  int matches = 0;        // map points found in the frame
  bool keyframe = false;  // the frame became a keyframe
  bool relocalized = false;
  bool localized = false;  // tracking in a loaded map
};

class VisualOdometry {
 public:
  explicit VisualOdometry(const Intrinsics& camera, OdometrySettings settings = {});
  ~VisualOdometry();
  VisualOdometry(const VisualOdometry&) = delete;
  VisualOdometry& operator=(const VisualOdometry&) = delete;

  // One grey camera frame (CV_8U, the calibrated size); frames come in order.
  const OdometryFrame& Track(const cv::Mat& grey, double seconds);
  // Forgets the map and starts again.
  void Reset();
  // Returns once the mapping thread has handled every keyframe made so far.
  void WaitForMapping();

  int KeyframeCount() const;
  int PointCount() const;
  // The frame the map was started at, or -1.
  std::int64_t StartFrame() const { return startFrame_; }
  OdometryMap& Map() { return *map_; }

  using WorldFrame = MapWorld;
  const WorldFrame& World() const { return world_; }

  // The map as a file (see odometry_map_file.h), once the mapping thread is done with what it has.
  std::vector<std::uint8_t> SaveMap();
  // Replaces the map with one read from a file, to be localised in: frames are matched against its
  // keyframes until one is found, and then tracked in the map's world. Throws MapFileError, the odometry
  // unchanged, when the file is not sound.
  void LoadMap(std::span<const std::uint8_t> bytes);
  // A map was loaded and the camera has been found in it.
  bool Localized() const { return localized_; }
  // The map's unit in metres, from something of known size (an image target); kept from then on.
  void SetMetresPerUnit(double metres);
  // The horizontal and vertical planes in the world, once the floor is found.
  std::vector<MapPlane> Planes() const;
  // The features of a frame as the odometry finds them.
  FrameFeatures Extract(const cv::Mat& grey) const;

 private:
  struct Match {
    std::int64_t point;
    int keypoint;
  };
  void TryToStart(const FrameFeatures& features);
  bool TrackWithMotion(const FrameFeatures& features, RigidTransform& pose, std::vector<Match>& matches);
  bool TrackAgainstKeyframe(const FrameFeatures& features, std::int64_t keyframe, RigidTransform& pose,
                            std::vector<Match>& matches, int minInliers);
  int TrackLocalMap(const FrameFeatures& features, RigidTransform& pose, std::vector<Match>& matches,
                    float radius);
  bool Relocalize(const FrameFeatures& features, RigidTransform& pose, std::vector<Match>& matches);
  bool NeedsKeyframe(int matches) const;
  // Looks for the floor among the map's planes: the farthest large plane below the cameras.
  void LookForFloor(const RigidTransform& pose);
  void MakeKeyframe(const FrameFeatures& features, const RigidTransform& pose,
                    const std::vector<Match>& matches);
  // Fits the pose to the matches, drops the outliers; returns how many remain.
  int FitPose(const FrameFeatures& features, RigidTransform& pose, std::vector<Match>& matches);

  Intrinsics camera_;
  OdometrySettings settings_;
  std::unique_ptr<OdometryMap> map_;
  std::unique_ptr<LocalMapper> mapper_;
  OdometryFrame current_;
  std::int64_t frameIndex_ = -1;
  std::int64_t startFrame_ = -1;

  // Starting: the first view and its features.
  std::optional<FrameFeatures> startView_;
  std::int64_t startViewFrame_ = 0;
  double startViewSeconds_ = 0;

  // Tracking: the last frame's pose relative to its reference keyframe, the motion a frame, its matches.
  bool started_ = false;
  bool lost_ = false;
  std::int64_t referenceKeyframe_ = -1;
  RigidTransform lastFromReference_;
  std::optional<RigidTransform> velocity_;
  std::vector<Match> lastMatches_;
  std::int64_t lastKeyframeFrame_ = 0;
  int referenceMatches_ = 0;
  std::size_t relocalizeCursor_ = 0;
  std::int64_t lostSince_ = 0;
  WorldFrame world_;
  bool loadedMap_ = false;
  bool localized_ = false;
};

}  // namespace vision
