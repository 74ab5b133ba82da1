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
};

struct OdometryFrame {
  std::int64_t frame = 0;
  double seconds = 0;
  OdometryStatus status = OdometryStatus::NotTracking;
  // Camera to world, in the library's camera frame (+X right, +Y down, +Z ahead); absent while not tracking.
  std::optional<RigidTransform> cameraToWorld;
  int matches = 0;        // map points found in the frame
  bool keyframe = false;  // the frame became a keyframe
  bool relocalized = false;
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
};

}  // namespace vision
