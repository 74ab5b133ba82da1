/*
 * Follows a camera through grey frames against a map of points shared with a LocalMapper. Until a
 * map exists, Track hands frames to TryToStart, which builds one from two views; after that a
 * frame is matched to the last frame's points or the reference keyframe, then to the local map,
 * and fitted by FitPose. Too few matches make the odometry lost, and later frames go through
 * Relocalize. The map's mutex does not nest, so methods here that lock it must be called with it
 * free. world_ turns map coordinates into upright, scaled ones on output.
 */
#include "platform/vision/visual_odometry.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <map>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/eigen.hpp>
#include <opencv2/features2d.hpp>
#include <set>

#include "platform/vision/bundle_adjustment.h"
#include "platform/vision/features.h"
#include "platform/vision/local_mapper.h"
#include "platform/vision/odometry_map_file.h"
#include "platform/vision/two_view_start.h"

namespace vision {

namespace {

constexpr int kPyramidLevels = 6;
constexpr int kMaxDistance = 50;
constexpr int kMotionSearchPixels = 12;
constexpr int kMinStartMatches = 80;
constexpr int kBucketPixels = 64;
// FAST's threshold: lower finds more corners in blurred texture, at a cost that grows with them.
constexpr int kCornerThreshold = 15;

std::vector<cv::Point2f> Pixels(const std::vector<cv::KeyPoint>& keypoints, const std::vector<int>& which) {
  std::vector<cv::Point2f> out;
  out.reserve(which.size());
  for (int i : which) out.push_back(keypoints[static_cast<std::size_t>(i)].pt);
  return out;
}

bool InImage(const Eigen::Vector2d& p, cv::Size size, double margin) {
  return p.x() >= margin && p.y() >= margin && p.x() < size.width - margin && p.y() < size.height - margin;
}

// Depth along the view's axis, not distance. With an even count the upper of the two middle values
// is returned (1, 2, 3, 9 gives 3), and without points 1.
double MedianDepth(const std::vector<Eigen::Vector3d>& points, const RigidTransform& pose) {
  std::vector<double> depths;
  for (const Eigen::Vector3d& p : points) depths.push_back(pose.Apply(p).z());
  if (depths.empty()) return 1;
  std::nth_element(depths.begin(), depths.begin() + static_cast<long>(depths.size() / 2), depths.end());
  return depths[depths.size() / 2];
}

}  // namespace

VisualOdometry::VisualOdometry(const Intrinsics& camera, OdometrySettings settings)
    : camera_(camera), settings_(settings), map_(std::make_unique<OdometryMap>()) {
  map_->camera = camera;
  mapper_ = std::make_unique<LocalMapper>(*map_);
}

VisualOdometry::~VisualOdometry() {
  // The mapper was given the map by reference, so it is destroyed first, whatever the order in
  // which the members are declared.
  mapper_.reset();
}

int VisualOdometry::KeyframeCount() const {
  std::lock_guard<std::mutex> lock(map_->Mutex());
  return static_cast<int>(map_->Keyframes().size());
}

int VisualOdometry::PointCount() const {
  std::lock_guard<std::mutex> lock(map_->Mutex());
  return static_cast<int>(map_->Points().size());
}

void VisualOdometry::WaitForMapping() {
  mapper_->Drain();
}

// The mapper's work is cancelled before the map is emptied under it. frameIndex_ runs on across a
// reset. The pose relative to the reference and the reference's match count are not cleared here:
// TryToStart sets them with the next map.
void VisualOdometry::Reset() {
  mapper_->Cancel();
  {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    map_->Clear();
  }
  started_ = false;
  lost_ = false;
  startView_.reset();
  startFrame_ = -1;
  world_ = WorldFrame{};
  loadedMap_ = false;
  localized_ = false;
  referenceKeyframe_ = -1;
  velocity_.reset();
  lastMatches_.clear();
  relocalizeCursor_ = 0;
}

// Detects half as many keypoints again as wanted, so that the spreading has some to choose from. A
// picture that is empty or not 8-bit grey gives no features, and the frame then simply finds no
// matches.
FrameFeatures VisualOdometry::Extract(const cv::Mat& grey) const {
  FrameFeatures out;
  out.imageSize = grey.size();
  if (grey.empty() || grey.type() != CV_8UC1) return out;
  const cv::Ptr<cv::ORB> orb =
      cv::ORB::create(settings_.features * 3 / 2, static_cast<float>(kLevelScale), kPyramidLevels, 19, 0, 2,
                      cv::ORB::FAST_SCORE, 31, kCornerThreshold);
  std::vector<cv::KeyPoint> found;
  orb->detect(grey, found);
  // Spread over the image: each cell keeps its strongest keypoints up to a share, the rest fill up after.
  std::sort(found.begin(), found.end(),
            [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
  const int columns = (grey.cols + kBucketPixels - 1) / kBucketPixels;
  const int rows = (grey.rows + kBucketPixels - 1) / kBucketPixels;
  // Twice a cell's even share, and at least 4: for 640 by 480 pixels and 1000 features there are
  // 10 by 8 cells, and each keeps up to 25 before its keypoints go to the rest.
  const int share = std::max(4, 2 * settings_.features / std::max(1, columns * rows));
  std::vector<int> inCell(static_cast<std::size_t>(columns * rows), 0);
  std::vector<cv::KeyPoint> kept, rest;
  for (const cv::KeyPoint& k : found) {
    const int cell = std::min(rows - 1, static_cast<int>(k.pt.y) / kBucketPixels) * columns +
                     std::min(columns - 1, static_cast<int>(k.pt.x) / kBucketPixels);
    if (inCell[static_cast<std::size_t>(cell)] < share &&
        static_cast<int>(kept.size()) < settings_.features) {
      ++inCell[static_cast<std::size_t>(cell)];
      kept.push_back(k);
    } else {
      rest.push_back(k);
    }
  }
  for (std::size_t i = 0; i < rest.size() && static_cast<int>(kept.size()) < settings_.features; ++i)
    kept.push_back(rest[i]);
  // compute removes keypoints it cannot describe from `kept` as well, so row i of the descriptors
  // stays with keypoint i. It must run before the shift below, because it expects the detector's
  // own coordinates.
  orb->compute(grey, kept, out.descriptors);
  // A level's pixel (x, y) is the image's ((x + 0.5) s - 0.5, ...), where the detector puts it at (x s, y s).
  for (cv::KeyPoint& k : kept) {
    const float shift = 0.5f * (static_cast<float>(LevelSigma(k.octave)) - 1.0f);
    k.pt += cv::Point2f(shift, shift);
  }
  out.keypoints = std::move(kept);
  out.BuildGrid();
  return out;
}

const OdometryFrame& VisualOdometry::Track(const cv::Mat& grey, double seconds) {
  ++frameIndex_;
  current_ = OdometryFrame{};
  current_.frame = frameIndex_;
  current_.seconds = seconds;
  FrameFeatures features = Extract(grey);
  if (!started_) {
    TryToStart(features);
    return current_;
  }
  RigidTransform referencePose;
  {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    if (const Keyframe* k = map_->FindKeyframe(referenceKeyframe_)) referencePose = k->worldToCamera;
  }
  // The last pose is kept relative to the reference keyframe, so when an adjustment moves that
  // keyframe the prediction moves with it.
  const RigidTransform lastPose = lastFromReference_ * referencePose;
  RigidTransform pose = lastPose;
  std::vector<Match> matches;
  int found = 0;
  if (!lost_) {
    pose = velocity_ ? *velocity_ * lastPose : lastPose;
    bool ok = TrackWithMotion(features, pose, matches);
    if (!ok) {
      // The motion search may have altered the pose even though it failed. It is put back here,
      // since TrackAgainstKeyframe writes it on success alone.
      pose = lastPose;
      ok = TrackAgainstKeyframe(features, referenceKeyframe_, pose, matches, settings_.lostBelow);
    }
    if (ok) found = TrackLocalMap(features, pose, matches, 4.0f);
  } else if (Relocalize(features, pose, matches)) {
    // A pose just found again is rougher than a followed one, hence twice the search radius. It
    // counts only when it reaches trackingMatches, the bar for full tracking; otherwise found is
    // set to 0 so that the check below keeps the odometry lost.
    found = TrackLocalMap(features, pose, matches, 8.0f);
    current_.relocalized = found >= settings_.trackingMatches;
    if (!current_.relocalized) found = 0;
    if (current_.relocalized && loadedMap_ && !localized_) {
      localized_ = true;
      startFrame_ = frameIndex_;
    }
  }
  current_.matches = found;
  if (found < settings_.lostBelow) {
    if (!lost_) lostSince_ = frameIndex_;
    lost_ = true;
    velocity_.reset();
    current_.status = OdometryStatus::NotTracking;
    // A map lost right after it started is not worth finding again: start anew from this frame.
    if (!loadedMap_ && KeyframeCount() <= 3) {
      Reset();
      // After Reset there is no start view, so this call can at most take the frame as one. The
      // status it sets is overwritten, to report the loss.
      TryToStart(features);
      current_.status = OdometryStatus::NotTracking;
    }
    return current_;
  }
  current_.status = found >= settings_.trackingMatches ? OdometryStatus::Tracking : OdometryStatus::Limited;
  // lost_ still tells of the frame before: after a relocalisation lastPose is out of date and a
  // velocity from it would be a leap, so there is none until the next frame. This is why lost_ is
  // cleared only afterwards.
  velocity_ = lost_ ? std::nullopt : std::optional<RigidTransform>(pose * lastPose.Inverse());
  lost_ = false;
  if (NeedsKeyframe(found)) {
    MakeKeyframe(features, pose, matches);
    current_.keyframe = true;
    std::lock_guard<std::mutex> lock(map_->Mutex());
    if (const Keyframe* k = map_->FindKeyframe(referenceKeyframe_)) referencePose = k->worldToCamera;
  } else {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    if (const Keyframe* k = map_->FindKeyframe(referenceKeyframe_)) referencePose = k->worldToCamera;
  }
  lastFromReference_ = pose * referencePose.Inverse();
  lastMatches_ = std::move(matches);
  // Runs before the world pose is worked out, so a floor found with this keyframe already counts
  // for this frame.
  if (current_.keyframe) LookForFloor(pose);
  current_.localized = localized_;
  const RigidTransform cameraToMap = pose.Inverse();
  current_.cameraToMap = cameraToMap;
  // A map point p goes to scale * rotation * p. The camera's centre takes both, its orientation
  // the rotation alone, so that it stays a rotation.
  current_.cameraToWorld =
      RigidTransform{world_.rotation * cameraToMap.r, world_.scale * (world_.rotation * cameraToMap.t)};
  return current_;
}

// Holds one view and pairs later frames with it until two views suffice to build the map. On
// success the second view becomes the reference keyframe and the status is Tracking. Otherwise the
// frame is reported as Limited, or keeps the default status while no view with enough keypoints is
// at hand.
void VisualOdometry::TryToStart(const FrameFeatures& features) {
  const auto restart = [&] {
    startView_ = features;
    startViewFrame_ = frameIndex_;
    startViewSeconds_ = current_.seconds;
  };
  if (!startView_ || startView_->keypoints.size() < static_cast<std::size_t>(kMinStartMatches)) {
    if (features.keypoints.size() >= static_cast<std::size_t>(kMinStartMatches)) {
      restart();
      current_.status = OdometryStatus::Limited;
    }
    return;
  }
  current_.status = OdometryStatus::Limited;
  const std::vector<NearestTwo> forward = MatchNearestTwo(startView_->descriptors, features.descriptors);
  const std::vector<NearestTwo> backward = MatchNearestTwo(features.descriptors, startView_->descriptors);
  std::vector<int> firstIndex, secondIndex;
  for (std::size_t i = 0; i < forward.size(); ++i) {
    const NearestTwo& f = forward[i];
    // The best must be clearly nearer than the runner-up: 40 against 48 fails, as 0.8 of 48 is
    // 38.4, while 38 passes.
    if (f.index < 0 || f.distance > kMaxDistance || f.distance > 0.8 * f.secondDistance) continue;
    if (backward[static_cast<std::size_t>(f.index)].index != static_cast<int>(i)) continue;
    firstIndex.push_back(static_cast<int>(i));
    secondIndex.push_back(f.index);
  }
  if (static_cast<int>(firstIndex.size()) < kMinStartMatches) {
    restart();
    return;
  }
  const std::vector<cv::Point2f> first = Pixels(startView_->keypoints, firstIndex);
  const std::vector<cv::Point2f> second = Pixels(features.keypoints, secondIndex);
  const std::optional<TwoViewStart> start = StartFromTwoViews(camera_, first, second);
  // The start view stays, so a later frame, seen from farther away, can still pair with it.
  if (!start) return;

  std::lock_guard<std::mutex> lock(map_->Mutex());
  map_->Clear();
  auto k0 = std::make_unique<Keyframe>();
  k0->id = map_->NewKeyframeId();
  k0->frame = startViewFrame_;
  k0->seconds = startViewSeconds_;
  k0->features = *startView_;
  k0->points.assign(k0->features.keypoints.size(), -1);
  auto k1 = std::make_unique<Keyframe>();
  k1->id = map_->NewKeyframeId();
  k1->frame = frameIndex_;
  k1->seconds = current_.seconds;
  k1->worldToCamera = start->firstToSecond;
  k1->features = features;
  k1->points.assign(k1->features.keypoints.size(), -1);
  Keyframe& first0 = map_->AddKeyframe(std::move(k0));
  Keyframe& second1 = map_->AddKeyframe(std::move(k1));
  for (std::size_t i = 0; i < start->points.size(); ++i) {
    if (!start->points[i]) continue;
    MapPoint p;
    p.id = map_->NewPointId();
    p.position = *start->points[i];
    p.firstKeyframe = first0.id;
    p.descriptor = first0.features.descriptors.row(firstIndex[i]).clone();
    const std::int64_t id = p.id;
    map_->AddPoint(std::move(p));
    map_->AddObservation(id, first0.id, firstIndex[i]);
    map_->AddObservation(id, second1.id, secondIndex[i]);
  }
  // Both views and the points adjusted together, the first view held; then the unit set to the median depth.
  BundleProblem problem;
  problem.camera = camera_;
  problem.iterations = 20;
  problem.views[first0.id] = {first0.worldToCamera, true};
  problem.views[second1.id] = {second1.worldToCamera, false};
  for (const auto& [id, point] : map_->Points()) {
    problem.points[id] = point.position;
    for (const auto& [view, keypoint] : point.observations) {
      const cv::KeyPoint& kp =
          map_->FindKeyframe(view)->features.keypoints[static_cast<std::size_t>(keypoint)];
      problem.observations.push_back({view, id, {kp.pt.x, kp.pt.y}, LevelSigma(kp.octave)});
    }
  }
  const std::vector<bool> inliers = AdjustBundle(problem);
  second1.worldToCamera = problem.views[second1.id].worldToCamera;
  for (auto& [id, point] : map_->Points()) point.position = problem.points[id];
  for (std::size_t i = 0; i < inliers.size(); ++i) {
    if (!inliers[i]) map_->RemoveObservation(problem.observations[i].point, problem.observations[i].view);
  }
  std::vector<Eigen::Vector3d> positions;
  for (const auto& [id, point] : map_->Points()) positions.push_back(point.position);
  const double depth = MedianDepth(positions, RigidTransform{});
  // The negated test also catches a depth that is not a number. The map is emptied but the start
  // view stays, so the next frame can try again.
  if (static_cast<int>(positions.size()) < kMinStartMatches * 3 / 4 || !(depth > 0)) {
    map_->Clear();
    return;
  }
  // Points and translation scale together, so the projections do not change: a median depth of 8
  // multiplies both by 0.125 and becomes 1. The first view sits at the origin and needs no
  // scaling.
  const double scale = 1.0 / depth;
  for (auto& [id, point] : map_->Points()) point.position *= scale;
  second1.worldToCamera.t *= scale;

  started_ = true;
  lost_ = false;
  startFrame_ = frameIndex_;
  referenceKeyframe_ = second1.id;
  lastFromReference_ = RigidTransform{};
  velocity_.reset();
  lastMatches_.clear();
  for (std::size_t i = 0; i < second1.points.size(); ++i) {
    if (second1.points[i] >= 0) lastMatches_.push_back({second1.points[i], static_cast<int>(i)});
  }
  lastKeyframeFrame_ = frameIndex_;
  referenceMatches_ = static_cast<int>(lastMatches_.size());
  current_.status = OdometryStatus::Tracking;
  {
    const RigidTransform cameraToMap = second1.worldToCamera.Inverse();
    current_.cameraToMap = cameraToMap;
    current_.cameraToWorld =
        RigidTransform{world_.rotation * cameraToMap.r, world_.scale * (world_.rotation * cameraToMap.t)};
  }
  current_.matches = referenceMatches_;
  current_.keyframe = true;
  startView_.reset();
  mapper_->Add(second1.id);
  // The guard holds the mutex here, so it is let go for the wait, as Drain is called with it free
  // elsewhere, and taken again for the guard's destructor to release.
  if (settings_.waitForMapping) {
    map_->Mutex().unlock();
    mapper_->Drain();
    map_->Mutex().lock();
  }
}

// Refines the pose and leaves in `matches` those the fit accepts. Positions are copied under the
// lock and fitted outside it, so the map is not blocked meanwhile. Matches whose point has gone
// from the map are dropped; with fewer than 6 left it returns 0, empties `matches` and keeps the
// pose, which also stays when the fit accepts none.
int VisualOdometry::FitPose(const FrameFeatures& features, RigidTransform& pose,
                            std::vector<Match>& matches) {
  std::vector<Eigen::Vector3d> points;
  std::vector<Eigen::Vector2d> pixels;
  std::vector<double> sigmas;
  std::vector<Match> known;
  {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    for (const Match& m : matches) {
      const MapPoint* p = map_->FindPoint(m.point);
      if (!p) continue;
      const cv::KeyPoint& k = features.keypoints[static_cast<std::size_t>(m.keypoint)];
      points.push_back(p->position);
      pixels.emplace_back(k.pt.x, k.pt.y);
      sigmas.push_back(LevelSigma(k.octave));
      known.push_back(m);
    }
  }
  if (known.size() < 6) {
    matches.clear();
    return 0;
  }
  RigidTransform fitted = pose;
  const std::vector<bool> inliers = AdjustPose(camera_, points, pixels, sigmas, fitted);
  matches.clear();
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (inliers[i]) matches.push_back(known[i]);
  }
  if (!matches.empty()) pose = fitted;
  return static_cast<int>(matches.size());
}

// Projects the last frame's points with the predicted pose and takes the nearest descriptor within
// 12 pixels, or within 24 on a second try when the first gives fewer than 20 matches. Succeeds
// when at least 10 survive the fit.
bool VisualOdometry::TrackWithMotion(const FrameFeatures& features, RigidTransform& pose,
                                     std::vector<Match>& matches) {
  struct Candidate {
    std::int64_t id;
    Eigen::Vector3d position;
    cv::Mat descriptor;
  };
  std::vector<Candidate> candidates;
  {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    for (const Match& m : lastMatches_) {
      if (const MapPoint* p = map_->FindPoint(m.point))
        candidates.push_back({m.point, p->position, p->descriptor});
    }
  }
  // The last frame's keypoint level of each point is not kept: levels are searched around the predicted one.
  for (const float widen : {1.0f, 2.0f}) {
    matches.clear();
    std::map<int, std::pair<int, std::size_t>> byKeypoint;  // keypoint -> (distance, match index)
    for (const Candidate& c : candidates) {
      const Eigen::Vector3d inCamera = pose.Apply(c.position);
      if (inCamera.z() <= 0) continue;
      const Eigen::Vector2d pixel = Project(camera_, inCamera);
      if (!InImage(pixel, features.imageSize, 0)) continue;
      const std::vector<int> near =
          features.Near(cv::Point2f(static_cast<float>(pixel.x()), static_cast<float>(pixel.y())),
                        kMotionSearchPixels * widen, 0, kPyramidLevels);
      int best = -1, bestDistance = kMaxDistance + 1;
      for (int i : near) {
        const int d = DescriptorDistance(c.descriptor.ptr(), features.descriptors.ptr(i));
        if (d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      if (best < 0) continue;
      auto it = byKeypoint.find(best);
      if (it != byKeypoint.end()) {
        // Two points want one keypoint: the nearer descriptor keeps it, the earlier one on a tie.
        // A point at distance 22 takes over the slot of one at 30, so the stored indices stay
        // right, and the loser is not offered another keypoint.
        if (it->second.first <= bestDistance) continue;
        matches[it->second.second].point = c.id;
        it->second.first = bestDistance;
        continue;
      }
      byKeypoint[best] = {bestDistance, matches.size()};
      matches.push_back({c.id, best});
    }
    if (matches.size() >= 20) break;
  }
  if (matches.size() < 20) return false;
  return FitPose(features, pose, matches) >= 10;
}

// Finds the pose without a prediction: the keyframe's points are matched by descriptor alone,
// RANSAC over EPnP discards wrong pairs and FitPose refines the rest. `pose` changes on success
// alone, but `matches` may be overwritten even on failure.
bool VisualOdometry::TrackAgainstKeyframe(const FrameFeatures& features, std::int64_t keyframe,
                                          RigidTransform& pose, std::vector<Match>& matches, int minInliers) {
  std::vector<std::int64_t> ids;
  std::vector<cv::Point3f> positions;
  cv::Mat descriptors;
  {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    const Keyframe* k = map_->FindKeyframe(keyframe);
    if (!k) return false;
    for (std::size_t i = 0; i < k->points.size(); ++i) {
      const MapPoint* p = k->points[i] >= 0 ? map_->FindPoint(k->points[i]) : nullptr;
      if (!p) continue;
      ids.push_back(p->id);
      positions.emplace_back(static_cast<float>(p->position.x()), static_cast<float>(p->position.y()),
                             static_cast<float>(p->position.z()));
      descriptors.push_back(k->features.descriptors.row(static_cast<int>(i)));
    }
  }
  if (static_cast<int>(ids.size()) < minInliers || features.keypoints.empty()) return false;
  const std::vector<NearestTwo> nearest = MatchNearestTwo(descriptors, features.descriptors);
  std::vector<cv::Point3f> objects;
  std::vector<cv::Point2f> images;
  std::vector<Match> candidates;
  std::set<int> used;
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    const NearestTwo& n = nearest[i];
    if (n.index < 0 || n.distance > kMaxDistance || n.distance > 0.75 * n.secondDistance ||
        used.count(n.index))
      continue;
    used.insert(n.index);
    objects.push_back(positions[i]);
    images.push_back(features.keypoints[static_cast<std::size_t>(n.index)].pt);
    candidates.push_back({ids[i], n.index});
  }
  if (static_cast<int>(candidates.size()) < minInliers) return false;
  const cv::Matx33d k(camera_.fx, 0, camera_.cx, 0, camera_.fy, camera_.cy, 0, 0, 1);
  cv::Mat rvec, tvec;
  std::vector<int> inliers;
  if (!cv::solvePnPRansac(objects, images, k, cv::noArray(), rvec, tvec, false, 200, 4.0f, 0.99, inliers,
                          cv::SOLVEPNP_EPNP) ||
      static_cast<int>(inliers.size()) < minInliers)
    return false;
  cv::Mat r;
  cv::Rodrigues(rvec, r);
  RigidTransform found;
  cv::cv2eigen(r, found.r);
  Eigen::Vector3d t;
  cv::cv2eigen(tvec, t);
  found.t = t;
  matches.clear();
  for (int i : inliers) matches.push_back(candidates[static_cast<std::size_t>(i)]);
  if (FitPose(features, found, matches) < minInliers) return false;
  pose = found;
  return true;
}

// Extends the matches from the points already found to those that nearby keyframes see, looking
// for each around its predicted pixel and level. Returns how many matches, old and new together,
// the final fit accepts.
int VisualOdometry::TrackLocalMap(const FrameFeatures& features, RigidTransform& pose,
                                  std::vector<Match>& matches, float radius) {
  struct Candidate {
    std::int64_t id;
    Eigen::Vector2d pixel;
    int level;
    cv::Mat descriptor;
  };
  std::vector<Candidate> candidates;
  {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    std::map<std::int64_t, int> seenBy;
    for (const Match& m : matches) {
      if (const MapPoint* p = map_->FindPoint(m.point)) {
        for (const auto& [k, keypoint] : p->observations) ++seenBy[k];
      }
    }
    std::vector<std::pair<int, std::int64_t>> ranked;
    for (const auto& [k, n] : seenBy) ranked.emplace_back(n, k);
    std::sort(ranked.rbegin(), ranked.rend());
    std::set<std::int64_t> local;
    for (std::size_t i = 0; i < ranked.size() && local.size() < 10; ++i) local.insert(ranked[i].second);
    local.insert(referenceKeyframe_);
    // And the keyframes that see most of the reference keyframe's points.
    for (std::int64_t near : map_->Covisible(referenceKeyframe_, 6, 15)) local.insert(near);
    std::set<std::int64_t> matched;
    for (const Match& m : matches) matched.insert(m.point);
    std::set<std::int64_t> considered;
    const Eigen::Vector3d centre = pose.Centre();
    for (std::int64_t kid : local) {
      const Keyframe* k = map_->FindKeyframe(kid);
      if (!k) continue;
      for (std::size_t i = 0; i < k->points.size(); ++i) {
        const std::int64_t id = k->points[i];
        // The insert fails for a point an earlier keyframe has brought, so it is projected once,
        // with its level taken from the first local keyframe in id order that lists it.
        if (id < 0 || matched.count(id) || !considered.insert(id).second) continue;
        MapPoint* p = map_->FindPoint(id);
        if (!p) continue;
        const Eigen::Vector3d inCamera = pose.Apply(p->position);
        if (inCamera.z() <= 0.01) continue;
        const Eigen::Vector2d pixel = Project(camera_, inCamera);
        if (!InImage(pixel, features.imageSize, 2)) continue;
        // The level it should appear at, from the one it was seen at and the change of distance.
        const double then = (p->position - k->worldToCamera.Centre()).norm();
        const double now = (p->position - centre).norm();
        const int seenLevel = k->features.keypoints[i].octave;
        // A point seen at level 2 from kLevelScale times the present distance is expected at level
        // 3, and one now farther by that factor at level 1. The clamp keeps it on the pyramid.
        const int level =
            std::clamp(static_cast<int>(std::lround(seenLevel + std::log(then / std::max(now, 1e-9)) /
                                                                    std::log(kLevelScale))),
                       0, kPyramidLevels - 1);
        ++p->visible;
        candidates.push_back({id, pixel, level, p->descriptor});
      }
    }
  }
  std::set<int> taken;
  for (const Match& m : matches) taken.insert(m.keypoint);
  for (const Candidate& c : candidates) {
    const std::vector<int> near =
        features.Near(cv::Point2f(static_cast<float>(c.pixel.x()), static_cast<float>(c.pixel.y())),
                      radius * static_cast<float>(LevelSigma(c.level)), c.level - 1, c.level + 1);
    NearestTwoOffered nearest(kMaxDistance);
    for (int i : near) {
      if (!taken.count(i))
        nearest.Offer(i, DescriptorDistance(c.descriptor.ptr(), features.descriptors.ptr(i)));
    }
    if (!nearest.Distinct(0.8)) continue;
    taken.insert(nearest.index);
    matches.push_back({c.id, nearest.index});
  }
  const int found = FitPose(features, pose, matches);
  std::lock_guard<std::mutex> lock(map_->Mutex());
  for (const Match& m : matches) {
    if (MapPoint* p = map_->FindPoint(m.point)) ++p->found;
  }
  return found;
}

bool VisualOdometry::Relocalize(const FrameFeatures& features, RigidTransform& pose,
                                std::vector<Match>& matches) {
  std::vector<std::int64_t> keyframes;
  {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    for (auto it = map_->Keyframes().rbegin(); it != map_->Keyframes().rend(); ++it)
      keyframes.push_back(it->first);
  }
  if (keyframes.empty()) return false;
  // A few keyframes a frame, in turn, so a lost frame costs a bounded time however large the map.
  const std::size_t tries = std::min<std::size_t>(keyframes.size(), 6);
  for (std::size_t i = 0; i < tries; ++i) {
    const std::int64_t candidate = keyframes[(relocalizeCursor_ + i) % keyframes.size()];
    RigidTransform found;
    if (TrackAgainstKeyframe(features, candidate, found, matches, settings_.trackingMatches)) {
      pose = found;
      referenceKeyframe_ = candidate;
      relocalizeCursor_ = 0;
      return true;
    }
  }
  // With 15 keyframes the cursor goes 0, 6, 12, 3, so the whole map comes round within a few lost
  // frames.
  relocalizeCursor_ = (relocalizeCursor_ + tries) % keyframes.size();
  return false;
}

// Waits for the mapper first, so that the file holds its finished work. world_ goes along, which
// keeps the scale and the floor.
std::vector<std::uint8_t> VisualOdometry::SaveMap() {
  mapper_->Drain();
  return WriteMapFile(*map_, world_);
}

// Ends in the started but lost state, so the next frame goes to Relocalize. loadedMap_ keeps Track
// from discarding the map when it has three keyframes or fewer.
void VisualOdometry::LoadMap(std::span<const std::uint8_t> bytes) {
  mapper_->Cancel();
  MapWorld world;
  ReadMapFile(bytes, *map_, world);
  {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    // The camera is this one: a map is localised in by the device it was made with, or one like it.
    map_->camera = camera_;
  }
  world_ = world;
  started_ = true;
  lost_ = true;
  loadedMap_ = true;
  localized_ = false;
  startView_.reset();
  startFrame_ = -1;
  referenceKeyframe_ = -1;
  velocity_.reset();
  lastMatches_.clear();
  relocalizeCursor_ = 0;
}

void VisualOdometry::SetMetresPerUnit(double metres) {
  // The negated test refuses not-a-number too, along with zero and negative values. Marked metric,
  // the scale is left alone when a floor is first found.
  if (!(metres > 0) || !std::isfinite(metres)) return;
  world_.scale = metres;
  world_.metric = true;
}

// Until a floor is known, picks one among the map's planes. Afterwards it follows the chosen plane
// as adjustments move it, renewing the world's rotation and, where a camera height was given, its
// scale.
void VisualOdometry::LookForFloor(const RigidTransform& pose) {
  std::lock_guard<std::mutex> lock(map_->Mutex());
  if (world_.upright) {
    // The floor and the keyframe it was measured from as the adjustment has moved them.
    const Keyframe* k = map_->FindKeyframe(world_.floorKeyframe);
    if (world_.floorPlane < 0 || static_cast<std::size_t>(world_.floorPlane) >= map_->planes.size() || !k)
      return;
    const MapPlane& plane = map_->planes[static_cast<std::size_t>(world_.floorPlane)];
    const double side = plane.normal.dot(k->worldToCamera.Centre()) - plane.offset;
    const Eigen::Vector3d up = side >= 0 ? plane.normal : Eigen::Vector3d(-plane.normal);
    if (std::abs(side) < 1e-9) return;
    world_.rotation = Eigen::Quaterniond::FromTwoVectors(up, Eigen::Vector3d(0, -1, 0)).toRotationMatrix();
    // The keyframe stood floorHeight above the floor: at 1.5 metres and 3 map units, one unit is
    // 0.5 metres.
    if (world_.floorHeight > 0) world_.scale = world_.floorHeight / std::abs(side);
    return;
  }
  // A floor is looked for once the map has seen the room from a few places.
  if (map_->Keyframes().size() < 5) return;
  const Eigen::Vector3d centre = pose.Centre();
  // The first keyframe's up (its -Y): a phone is held roughly upright, so the floor lies within 50 degrees.
  Eigen::Vector3d firstUp(0, -1, 0);
  if (!map_->Keyframes().empty())
    firstUp = map_->Keyframes().begin()->second->worldToCamera.r.transpose() * firstUp;
  const MapPlane* floor = nullptr;
  Eigen::Vector3d floorUp;
  double floorDistance = 0;
  for (const MapPlane& plane : map_->planes) {
    // Its normal turned toward the camera: the side the cameras are on is up.
    const double side = plane.normal.dot(centre) - plane.offset;
    const Eigen::Vector3d up = side >= 0 ? plane.normal : Eigen::Vector3d(-plane.normal);
    const double distance = std::abs(side);
    if (up.dot(firstUp) < std::cos(50.0 * M_PI / 180.0) || plane.support < 60) continue;
    // A plane 2 units away must cover at least 2 square units, so small surfaces are passed over.
    // Both sides grow with the square of the map's unit, so its choice does not matter.
    if (plane.area < 0.5 * distance * distance) continue;
    bool allAbove = true;
    for (const auto& [id, k] : map_->Keyframes()) {
      const double s = plane.normal.dot(k->worldToCamera.Centre()) - plane.offset;
      // Each keyframe must lie on the camera's side by over a fifth of its distance: with the
      // camera 2 units above, none may be as low as 0.4.
      allAbove = allAbove && (side >= 0 ? s : -s) > 0.2 * distance;
    }
    // Of the planes that pass, the farthest wins: a table top may qualify too, but the floor lies
    // below it.
    if (allAbove && distance > floorDistance) {
      floor = &plane;
      floorUp = up;
      floorDistance = distance;
    }
  }
  if (!floor) return;
  // The least rotation that turns the floor's up to -Y.
  world_.rotation = Eigen::Quaterniond::FromTwoVectors(floorUp, Eigen::Vector3d(0, -1, 0)).toRotationMatrix();
  world_.upright = true;
  world_.floorPlane = floor - map_->planes.data();
  if (!world_.metric && settings_.cameraHeight > 0) {
    // The newest keyframe is where the camera is now, at the height given.
    const double side =
        floor->normal.dot(map_->Keyframes().rbegin()->second->worldToCamera.Centre()) - floor->offset;
    world_.scale = settings_.cameraHeight / std::max(std::abs(side), 1e-9);
    world_.metric = true;
    world_.floorKeyframe = map_->Keyframes().rbegin()->first;
    world_.floorHeight = settings_.cameraHeight;
  }
}

// Gives the planes in world coordinates, limited to those near level or near upright, and none
// until a floor has told which way is up.
std::vector<MapPlane> VisualOdometry::Planes() const {
  std::vector<MapPlane> out;
  if (!world_.upright) return out;
  std::lock_guard<std::mutex> lock(map_->Mutex());
  const double level = std::cos(10.0 * M_PI / 180.0);
  const double upright = std::sin(10.0 * M_PI / 180.0);
  for (const MapPlane& plane : map_->planes) {
    MapPlane p = plane;
    p.normal = world_.rotation * plane.normal;
    p.offset = world_.scale * plane.offset;
    // Horizontal planes face up (-Y here).
    if (p.normal.y() > 0) {
      p.normal = -p.normal;
      p.offset = -p.offset;
    }
    const double vertical = std::abs(p.normal.y());
    // cos 10 degrees is 0.985 and sin 10 degrees is 0.174: a floor or wall tilted by less than 10
    // degrees stays, while a plane sloping 30 degrees has 0.866 and is left out.
    if (vertical < level && vertical > upright) continue;
    for (Eigen::Vector3d& c : p.outline) c = world_.scale * (world_.rotation * c);
    p.area = plane.area * world_.scale * world_.scale;
    out.push_back(std::move(p));
  }
  return out;
}

// With 200 reference matches, fewer than 180 is weak. While the mapper is busy, and is not waited
// for, a frame with over 100 puts the keyframe off; one with 90 gets it regardless, before the
// points run out. A frame that is not weak gets one after 15 frames, and none comes within 3 of
// the last.
bool VisualOdometry::NeedsKeyframe(int matches) const {
  const std::int64_t since = frameIndex_ - lastKeyframeFrame_;
  if (since < 3) return false;
  const bool weak = matches < 0.9 * referenceMatches_ || matches < 100;
  if (!settings_.waitForMapping && !mapper_->Idle() && matches > 0.5 * referenceMatches_) return false;
  return weak || since >= 15;
}

// Adds the frame to the map and makes it the reference that later frames are measured against. A
// point's descriptor is updated after its new observation is in, so that this view can count. The
// lock is released before the mapper is called, since Drain must not wait with the map locked.
void VisualOdometry::MakeKeyframe(const FrameFeatures& features, const RigidTransform& pose,
                                  const std::vector<Match>& matches) {
  std::int64_t id;
  {
    std::lock_guard<std::mutex> lock(map_->Mutex());
    auto k = std::make_unique<Keyframe>();
    k->id = id = map_->NewKeyframeId();
    k->frame = frameIndex_;
    k->seconds = current_.seconds;
    k->worldToCamera = pose;
    k->features = features;
    k->points.assign(features.keypoints.size(), -1);
    map_->AddKeyframe(std::move(k));
    for (const Match& m : matches) {
      map_->AddObservation(m.point, id, m.keypoint);
      if (MapPoint* p = map_->FindPoint(m.point)) map_->UpdateDescriptor(*p);
    }
  }
  referenceKeyframe_ = id;
  referenceMatches_ = static_cast<int>(matches.size());
  lastKeyframeFrame_ = frameIndex_;
  mapper_->Add(id);
  if (settings_.waitForMapping) mapper_->Drain();
}

}  // namespace vision
