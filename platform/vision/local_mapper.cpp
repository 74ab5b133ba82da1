/*
 * Runs a worker thread that takes keyframe ids from a queue and refines the shared map around each
 * one. Placing points and bundle adjustment copy their input under the map's lock, compute without
 * it, then lock again and look every id up anew, since the map may have changed meanwhile. Culling
 * and plane fitting hold that lock throughout. The queue and its flags have a separate mutex,
 * released during the work, so queueing a keyframe does not wait for the one in hand.
 */
#include "platform/vision/local_mapper.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "platform/vision/bundle_adjustment.h"
#include "platform/vision/features.h"
#include "platform/vision/two_view_start.h"

namespace vision {

namespace {

constexpr std::size_t kNeighbours = 6;
constexpr std::size_t kLocalKeyframes = 9;
constexpr std::size_t kFixedKeyframes = 10;
constexpr int kMaxDescriptorDistance = 50;
// Chi-square limits at 95 percent for one and two degrees of freedom. Times a keypoint's variance
// they bound its squared pixel error: at level 0, where sigma is 1, a point may lie 1.96 pixels
// from a line.
constexpr double kChi2OneDof = 3.84;
constexpr double kChi2TwoDof = 5.991;

// The pose and point ids are copies, but the features are only pointed to. They are read after the
// map's lock is released, so the keyframe must stay in the map, its features unchanged, until
// matching ends.
struct ViewSnapshot {
  std::int64_t id;
  RigidTransform pose;
  const FrameFeatures* features;
  std::vector<std::int64_t> points;
  double medianDepth;
};

// The matrix whose product with a vector w is the cross product of v and w; for v = (1, 2, 3) its
// first row is 0, -3, 2.
Eigen::Matrix3d SkewOf(const Eigen::Vector3d& v) {
  Eigen::Matrix3d s;
  s << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
  return s;
}

}  // namespace

// The thread starts here and may run at once. It is declared as the last member, so the mutex,
// queue and flags exist before Run uses them. The map must outlive this object.
LocalMapper::LocalMapper(OdometryMap& map) : map_(map), thread_([this] { Run(); }) {}

// Queued keyframes are dropped, but one in hand is finished, as join waits for it. Setting the
// flag under the mutex keeps the worker from missing it between its test and its sleep.
LocalMapper::~LocalMapper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void LocalMapper::Add(std::int64_t keyframe) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(keyframe);
  }
  wake_.notify_one();
}

bool LocalMapper::Idle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The queue alone is not enough: a keyframe in hand has already left it.
  return queue_.empty() && !busy_;
}

void LocalMapper::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Keyframes added by other threads during the wait prolong it.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void LocalMapper::Cancel() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Emptied before the wait, because the worker signals idle_ only when it finds the queue empty
  // after a keyframe.
  queue_.clear();
  idle_.wait(lock, [this] { return !busy_; });
}

int LocalMapper::Handled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handled_;
}

void LocalMapper::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The condition is tested before sleeping, so a keyframe queued while the worker was busy is
    // found without a new signal.
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    const std::int64_t keyframe = queue_.front();
    queue_.pop_front();
    // Set under the same lock as the pop, so no other thread can see an empty queue and an idle
    // worker while this keyframe is still to be done.
    busy_ = true;
    lock.unlock();
    Process(keyframe);
    lock.lock();
    busy_ = false;
    ++handled_;
    if (queue_.empty()) idle_.notify_all();
  }
}

// The order matters: points placed first take part in the adjustment, culled ones do not, and
// planes are fitted to the adjusted positions.
void LocalMapper::Process(std::int64_t keyframe) {
  PlaceNewPoints(keyframe);
  CullPoints(keyframe);
  AdjustLocally(keyframe);
  UpdatePlanes(keyframe);
}

// Refits the known planes to the present positions of their points, then searches the newest
// keyframes' remaining points for further planes and merges those in.
void LocalMapper::UpdatePlanes(std::int64_t keyframe) {
  std::vector<Eigen::Vector3d> points;
  std::vector<std::int64_t> ids;
  double depth = 1;
  std::lock_guard<std::mutex> lock(map_.Mutex());
  const Keyframe* k = map_.FindKeyframe(keyframe);
  if (!k) return;
  std::vector<double> depths;
  for (std::int64_t id : k->points) {
    if (const MapPoint* p = id >= 0 ? map_.FindPoint(id) : nullptr)
      depths.push_back(k->worldToCamera.Apply(p->position).z());
  }
  if (!depths.empty()) {
    // Partial sorting is enough for the median. With an even count it takes the upper middle
    // value: depths 1, 2, 4, 8 give 4.
    std::nth_element(depths.begin(), depths.begin() + static_cast<long>(depths.size() / 2), depths.end());
    depth = depths[depths.size() / 2];
  }
  PlaneSearch search;
  // The tolerance follows the scene's depth because the map's unit is arbitrary: a median depth of
  // 2 allows 0.024.
  search.tolerance = 0.012 * depth;
  search.minPoints = 50;
  // The planes known follow their points as the adjustment moves them.
  std::set<std::int64_t> onKnown;
  for (MapPlane& plane : map_.planes) {
    std::vector<Eigen::Vector3d> positions;
    std::vector<std::int64_t> still;
    for (std::int64_t id : plane.points) {
      if (const MapPoint* p = map_.FindPoint(id)) {
        positions.push_back(p->position);
        still.push_back(id);
      }
    }
    Eigen::Vector3d normal;
    double offset;
    // With fewer than 25 points left, or no fit, the plane stays as it was. Its points are not
    // entered in onKnown, so the search below may use them again.
    if (static_cast<int>(still.size()) < search.minPoints / 2 || !FitPlane(positions, normal, offset))
      continue;
    // A plane's normal can point either way. Flipping normal and offset together describes the
    // same plane and keeps its facing side from jumping between updates.
    if (normal.dot(plane.normal) < 0) {
      normal = -normal;
      offset = -offset;
    }
    plane.normal = normal;
    plane.offset = offset;
    plane.points = still;
    plane.support = static_cast<int>(still.size());
    OutlineOnPlane(plane, positions);
    onKnown.insert(still.begin(), still.end());
  }
  std::set<std::int64_t> seen;
  for (Keyframe* recent : map_.Newest(10)) {
    for (std::int64_t id : recent->points) {
      // Keyframes share points, so each id is taken once; a repeated point would count as extra
      // support for a plane.
      if (id < 0 || onKnown.count(id) || !seen.insert(id).second) continue;
      if (const MapPoint* p = map_.FindPoint(id)) {
        points.push_back(p->position);
        ids.push_back(id);
      }
    }
  }
  std::vector<MapPlane> found = FindPlanes(points, search, random_);
  for (MapPlane& plane : found) {
    // The search returns positions in the points list. They must become map ids before the merge,
    // since the list ends with this call.
    for (std::int64_t& index : plane.points) index = ids[static_cast<std::size_t>(index)];
  }
  MergePlanes(map_.planes, found, 6.0, 2 * search.tolerance);
}

// Matches keypoints without a map point against those of up to six other keyframes, triangulates
// the pairs and adds the results. Matching and triangulation run on snapshots without the map's
// lock.
void LocalMapper::PlaceNewPoints(std::int64_t keyframe) {
  ViewSnapshot self{};
  std::vector<ViewSnapshot> others;
  Intrinsics camera;
  {
    std::lock_guard<std::mutex> lock(map_.Mutex());
    camera = map_.camera;
    const auto snapshot = [&](Keyframe& k) {
      std::vector<double> depths;
      for (std::int64_t id : k.points) {
        if (const MapPoint* p = id >= 0 ? map_.FindPoint(id) : nullptr)
          depths.push_back(k.worldToCamera.Apply(p->position).z());
      }
      double median = 1;
      if (!depths.empty()) {
        std::nth_element(depths.begin(), depths.begin() + static_cast<long>(depths.size() / 2), depths.end());
        median = depths[depths.size() / 2];
      }
      return ViewSnapshot{k.id, k.worldToCamera, &k.features, k.points, median};
    };
    Keyframe* k = map_.FindKeyframe(keyframe);
    if (!k) return;
    self = snapshot(*k);
    std::vector<std::int64_t> near = map_.Covisible(keyframe, kNeighbours, 10);
    // Keyframes sharing at least ten points come first. The four newest, less this one, fill
    // places left over, so a keyframe with few shared points still gets partners.
    for (Keyframe* newest : map_.Newest(kNeighbours / 2 + 1)) {
      if (newest->id != keyframe && std::find(near.begin(), near.end(), newest->id) == near.end() &&
          near.size() < kNeighbours)
        near.push_back(newest->id);
    }
    for (std::int64_t id : near) {
      if (Keyframe* other = map_.FindKeyframe(id)) others.push_back(snapshot(*other));
    }
  }
  struct NewPoint {
    Eigen::Vector3d position;
    std::int64_t otherKeyframe;
    int keypoint, otherKeypoint;
  };
  std::vector<NewPoint> placed;
  std::vector<bool> taken(self.points.size(), false);
  for (std::size_t i = 0; i < self.points.size(); ++i) taken[i] = self.points[i] >= 0;
  const Eigen::Matrix3d kMatrix =
      (Eigen::Matrix3d() << camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1).finished();
  const Eigen::Matrix3d kInverse = kMatrix.inverse();
  const FrameFeatures& mine = *self.features;
  for (const ViewSnapshot& other : others) {
    const double baseline = (self.pose.Centre() - other.pose.Centre()).norm();
    // Too short a baseline makes the rays nearly parallel and the depth uncertain. At a median
    // depth of 5, centres closer than 0.05 are skipped.
    if (baseline < 0.01 * other.medianDepth) continue;
    // Pixels of this keyframe lie on lines of the other's: x_o^T F x_s = 0.
    const RigidTransform selfToOther = other.pose * self.pose.Inverse();
    // The fundamental matrix from the known poses: the essential matrix, skew of t times r,
    // between the inverse intrinsics. Both views use the same camera.
    const Eigen::Matrix3d f = kInverse.transpose() * SkewOf(selfToOther.t) * selfToOther.r * kInverse;
    const FrameFeatures& theirs = *other.features;
    std::vector<int> free;
    for (std::size_t j = 0; j < other.points.size(); ++j) {
      if (other.points[j] < 0) free.push_back(static_cast<int>(j));
    }
    std::vector<int> bestForOther(theirs.keypoints.size(), -1);
    std::vector<int> bestDistanceForOther(theirs.keypoints.size(), std::numeric_limits<int>::max());
    std::vector<int> choice(mine.keypoints.size(), -1);
    for (std::size_t i = 0; i < mine.keypoints.size(); ++i) {
      if (taken[i]) continue;
      const cv::KeyPoint& a = mine.keypoints[i];
      const Eigen::Vector3d line = f * Eigen::Vector3d(a.pt.x, a.pt.y, 1);
      const double lineNorm = std::hypot(line.x(), line.y());
      // Near the epipole the line has no usable direction, and the distance below would divide by
      // almost zero.
      if (lineNorm < 1e-12) continue;
      NearestTwoOffered nearest(kMaxDescriptorDistance);
      for (int j : free) {
        const cv::KeyPoint& b = theirs.keypoints[static_cast<std::size_t>(j)];
        // The same spot should appear at a similar scale in both views, so at most one pyramid
        // level of difference is allowed.
        if (std::abs(b.octave - a.octave) > 1) continue;
        const double distanceToLine = std::abs(line.dot(Eigen::Vector3d(b.pt.x, b.pt.y, 1))) / lineNorm;
        const double sigma = LevelSigma(b.octave);
        if (distanceToLine * distanceToLine > kChi2OneDof * sigma * sigma) continue;
        nearest.Offer(
            j, DescriptorDistance(mine.descriptors.ptr(static_cast<int>(i)), theirs.descriptors.ptr(j)));
      }
      if (!nearest.Distinct(0.8)) continue;
      const int best = nearest.index;
      const int bestDistance = nearest.distance;
      // Several keypoints may choose the same partner. The smallest descriptor distance wins and a
      // tie keeps the earlier one; the losers' entries in choice are passed over in the next loop.
      if (bestDistance < bestDistanceForOther[static_cast<std::size_t>(best)]) {
        bestDistanceForOther[static_cast<std::size_t>(best)] = bestDistance;
        bestForOther[static_cast<std::size_t>(best)] = static_cast<int>(i);
      }
      choice[i] = best;
    }
    for (std::size_t i = 0; i < mine.keypoints.size(); ++i) {
      const int j = choice[i];
      if (j < 0 || bestForOther[static_cast<std::size_t>(j)] != static_cast<int>(i)) continue;
      const cv::KeyPoint& a = mine.keypoints[i];
      const cv::KeyPoint& b = theirs.keypoints[static_cast<std::size_t>(j)];
      // Closeness to the line says nothing about the position along it, so the point also gets a
      // pixel error limit in each view, about 2.45 pixels at level 0.
      const std::optional<Eigen::Vector3d> point = Triangulate(
          camera, self.pose, other.pose, a.pt, b.pt, std::sqrt(kChi2TwoDof) * LevelSigma(a.octave),
          std::sqrt(kChi2TwoDof) * LevelSigma(b.octave), 1.0);
      if (!point) continue;
      placed.push_back({*point, other.id, static_cast<int>(i), j});
      // Marked only on success, so a keypoint whose triangulation failed can still be tried
      // against the next keyframe.
      taken[i] = true;
    }
  }
  std::lock_guard<std::mutex> lock(map_.Mutex());
  Keyframe* k = map_.FindKeyframe(keyframe);
  if (!k) return;
  for (const NewPoint& n : placed) {
    Keyframe* other = map_.FindKeyframe(n.otherKeyframe);
    // Either keypoint may have gained a point while the lock was released, or from an earlier
    // entry of this list. Adding the observation anyway would displace that point.
    if (!other || k->points[static_cast<std::size_t>(n.keypoint)] >= 0 ||
        other->points[static_cast<std::size_t>(n.otherKeypoint)] >= 0)
      continue;
    MapPoint point;
    point.id = map_.NewPointId();
    point.position = n.position;
    point.firstKeyframe = keyframe;
    // A matrix row shares its keyframe's memory; the clone gives the point a descriptor of its
    // own.
    point.descriptor = k->features.descriptors.row(n.keypoint).clone();
    const std::int64_t id = point.id;
    map_.AddPoint(std::move(point));
    map_.AddObservation(id, keyframe, n.keypoint);
    map_.AddObservation(id, n.otherKeyframe, n.otherKeypoint);
  }
}

void LocalMapper::CullPoints(std::int64_t keyframe) {
  std::lock_guard<std::mutex> lock(map_.Mutex());
  std::vector<std::int64_t> culled;
  for (const auto& [id, point] : map_.Points()) {
    // Points are on trial for a few keyframes only: with ids in sequence, keyframe 10 tests those
    // first placed at 7 to 10.
    if (point.firstKeyframe > keyframe || point.firstKeyframe + 3 < keyframe) continue;
    // Seen as visible 8 times, a point found once is culled and one found twice stays. Under four
    // sightings there is too little to judge by.
    const bool rarelyFound = point.visible >= 4 && point.found < 0.25 * point.visible;
    const bool fewViews = keyframe - point.firstKeyframe >= 2 && point.observations.size() <= 2;
    if (rarelyFound || fewViews) culled.push_back(id);
  }
  // Removed after the loop, since erasing during it would invalidate the iterator.
  for (std::int64_t id : culled) map_.RemovePoint(id);
}

// Builds a bundle problem from this keyframe, its covisible ones and their points, solves it
// without the lock and writes the free poses and points back.
void LocalMapper::AdjustLocally(std::int64_t keyframe) {
  BundleProblem problem;
  std::vector<std::int64_t> local;
  {
    std::lock_guard<std::mutex> lock(map_.Mutex());
    if (!map_.FindKeyframe(keyframe)) return;
    problem.camera = map_.camera;
    local = map_.Covisible(keyframe, kLocalKeyframes - 1, 15);
    local.push_back(keyframe);
    // The first two keyframes hold the map's origin, turn and unit: adjusted, the unit would drift.
    const std::int64_t first = map_.Keyframes().begin()->first;
    const std::int64_t second = std::next(map_.Keyframes().begin()) != map_.Keyframes().end()
                                    ? std::next(map_.Keyframes().begin())->first
                                    : first;
    std::set<std::int64_t> localSet(local.begin(), local.end());
    std::map<std::int64_t, int> observers;
    for (std::int64_t id : local) {
      const Keyframe* k = map_.FindKeyframe(id);
      problem.views[id] = {k->worldToCamera, id == first || id == second};
      for (std::int64_t p : k->points) {
        // A point already entered is passed over, so each outside viewer is counted once per
        // point.
        if (p < 0 || problem.points.count(p)) continue;
        const MapPoint* point = map_.FindPoint(p);
        if (!point) continue;
        problem.points[p] = point->position;
        for (const auto& [viewer, keypoint] : point->observations) {
          if (!localSet.count(viewer)) ++observers[viewer];
        }
      }
    }
    std::vector<std::pair<int, std::int64_t>> ranked;
    for (const auto& [viewer, n] : observers) ranked.emplace_back(n, viewer);
    // Reverse iterators sort in descending order: most shared points first, the higher id on a
    // tie.
    std::sort(ranked.rbegin(), ranked.rend());
    // Outside keyframes that see the most of these points join with fixed poses and tie the result
    // to the rest of the map.
    for (std::size_t i = 0; i < ranked.size() && i < kFixedKeyframes; ++i)
      problem.views[ranked[i].second] = {map_.FindKeyframe(ranked[i].second)->worldToCamera, true};
    const bool anyFixed =
        std::any_of(problem.views.begin(), problem.views.end(), [](const auto& v) { return v.second.fixed; });
    // With no view fixed, the whole group could move without changing any pixel error.
    if (!anyFixed) problem.views.begin()->second.fixed = true;
    for (const auto& [p, position] : problem.points) {
      const MapPoint* point = map_.FindPoint(p);
      for (const auto& [viewer, keypoint] : point->observations) {
        // Viewers beyond the chosen ones have no pose in the problem, so their observations stay
        // out.
        if (!problem.views.count(viewer)) continue;
        const cv::KeyPoint& kp =
            map_.FindKeyframe(viewer)->features.keypoints[static_cast<std::size_t>(keypoint)];
        problem.observations.push_back({viewer, p, {kp.pt.x, kp.pt.y}, LevelSigma(kp.octave)});
      }
    }
  }
  if (problem.observations.empty()) return;
  problem.iterations = 8;
  const std::vector<bool> inliers = AdjustBundle(problem);
  std::lock_guard<std::mutex> lock(map_.Mutex());
  for (const auto& [id, view] : problem.views) {
    if (view.fixed) continue;
    // Looked up again because the keyframe may have gone during the solve.
    if (Keyframe* k = map_.FindKeyframe(id)) k->worldToCamera = view.worldToCamera;
  }
  for (const auto& [id, position] : problem.points) {
    if (MapPoint* p = map_.FindPoint(id)) p->position = position;
  }
  for (std::size_t i = 0; i < inliers.size(); ++i) {
    // Each flag belongs to the observation at the same index. The removal can delete the whole
    // point, and later flags for it then do nothing.
    if (!inliers[i]) map_.RemoveObservation(problem.observations[i].point, problem.observations[i].view);
  }
}

}  // namespace vision
