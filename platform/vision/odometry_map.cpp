/*
 * Holds keyframes and map points and keeps the links between them in step: a point lists the
 * keypoint that sees it in each keyframe, and a keyframe lists the point of each keypoint, -1 for
 * none. Links should change only through the methods here, which update both sides. A grid over
 * each frame's keypoints serves searches by position. Nothing here locks, so callers sharing the
 * map between threads must hold its mutex.
 */
#include "platform/vision/odometry_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/vision/features.h"

namespace vision {

// The position uncertainty of a keypoint grows with its pyramid level: 1 at level 0, kLevelScale
// at level 1, its square at level 2.
double LevelSigma(int level) {
  return std::pow(kLevelScale, level);
}

void FrameFeatures::BuildGrid() {
  // Rounded up so a partial cell at the edge counts, with at least one cell even for an empty
  // image.
  gridColumns = std::max(1, (imageSize.width + kCellPixels - 1) / kCellPixels);
  gridRows = std::max(1, (imageSize.height + kCellPixels - 1) / kCellPixels);
  grid.assign(static_cast<std::size_t>(gridColumns * gridRows), {});
  for (std::size_t i = 0; i < keypoints.size(); ++i) {
    // Clamping puts a keypoint on or past the border into an edge cell instead of outside the
    // grid.
    const int cx = std::clamp(static_cast<int>(keypoints[i].pt.x) / kCellPixels, 0, gridColumns - 1);
    const int cy = std::clamp(static_cast<int>(keypoints[i].pt.y) / kCellPixels, 0, gridRows - 1);
    grid[static_cast<std::size_t>(cy * gridColumns + cx)].push_back(static_cast<int>(i));
  }
}

std::vector<int> FrameFeatures::Near(cv::Point2f at, float radius, int minLevel, int maxLevel) const {
  std::vector<int> found;
  // Nothing is found until BuildGrid has run. Positions that are not finite are refused because
  // converting them to int is undefined.
  if (grid.empty() || !std::isfinite(at.x) || !std::isfinite(at.y)) return found;
  // A circle wholly outside the grid gives a first cell beyond the last, so the loops do not run.
  const int x0 = std::max(0, static_cast<int>(std::floor((at.x - radius) / kCellPixels)));
  const int x1 = std::min(gridColumns - 1, static_cast<int>(std::floor((at.x + radius) / kCellPixels)));
  const int y0 = std::max(0, static_cast<int>(std::floor((at.y - radius) / kCellPixels)));
  const int y1 = std::min(gridRows - 1, static_cast<int>(std::floor((at.y + radius) / kCellPixels)));
  const float r2 = radius * radius;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      for (int i : grid[static_cast<std::size_t>(y * gridColumns + x)]) {
        const cv::KeyPoint& k = keypoints[static_cast<std::size_t>(i)];
        if (k.octave < minLevel || k.octave > maxLevel) continue;
        const float dx = k.pt.x - at.x;
        const float dy = k.pt.y - at.y;
        // The cells cover more than the circle, so each keypoint's own distance is tested.
        if (dx * dx + dy * dy <= r2) found.push_back(i);
      }
    }
  }
  return found;
}

Keyframe& OdometryMap::AddKeyframe(std::unique_ptr<Keyframe> keyframe) {
  Keyframe& k = *keyframe;
  // The keyframe itself stays where it is on the heap, so the reference taken above survives the
  // move. An existing keyframe with the same id is destroyed.
  keyframes_[k.id] = std::move(keyframe);
  return k;
}

MapPoint& OdometryMap::AddPoint(MapPoint point) {
  const std::int64_t id = point.id;
  return points_[id] = std::move(point);
}

void OdometryMap::AddObservation(std::int64_t point, std::int64_t keyframe, int keypoint) {
  MapPoint* p = FindPoint(point);
  Keyframe* k = FindKeyframe(keyframe);
  if (!p || !k || keypoint < 0 || static_cast<std::size_t>(keypoint) >= k->points.size()) return;
  const std::int64_t before = k->points[static_cast<std::size_t>(keypoint)];
  if (before == point) return;
  // The keypoint's former point loses this view and may be deleted for it.
  if (before >= 0) RemoveObservation(before, keyframe);
  // A point is seen once a keyframe: a second keypoint for it replaces the first.
  auto it = p->observations.find(keyframe);
  if (it != p->observations.end()) k->points[static_cast<std::size_t>(it->second)] = -1;
  p->observations[keyframe] = keypoint;
  k->points[static_cast<std::size_t>(keypoint)] = point;
}

// Clears the keypoint links before erasing, so no keyframe keeps the id of a point that is gone.
void OdometryMap::RemovePoint(std::int64_t point) {
  auto it = points_.find(point);
  if (it == points_.end()) return;
  for (const auto& [keyframe, keypoint] : it->second.observations) {
    Keyframe* k = FindKeyframe(keyframe);
    if (k && static_cast<std::size_t>(keypoint) < k->points.size() &&
        k->points[static_cast<std::size_t>(keypoint)] == point) {
      k->points[static_cast<std::size_t>(keypoint)] = -1;
    }
  }
  points_.erase(it);
}

void OdometryMap::RemoveObservation(std::int64_t point, std::int64_t keyframe) {
  MapPoint* p = FindPoint(point);
  if (!p) return;
  auto it = p->observations.find(keyframe);
  if (it == p->observations.end()) return;
  Keyframe* k = FindKeyframe(keyframe);
  if (k && static_cast<std::size_t>(it->second) < k->points.size())
    k->points[static_cast<std::size_t>(it->second)] = -1;
  p->observations.erase(it);
  // One view cannot fix a depth, so a point left with fewer than two is deleted. Pointers to it
  // are invalid after this call.
  if (p->observations.size() < 2) RemovePoint(point);
}

// Picks the observed descriptor with the least total distance to the others. With distances AB 10,
// AC 30 and BC 15 the sums are 40, 25 and 45, so B is taken.
void OdometryMap::UpdateDescriptor(MapPoint& point) {
  std::vector<const std::uint8_t*> rows;
  for (const auto& [keyframe, keypoint] : point.observations) {
    const Keyframe* k = FindKeyframe(keyframe);
    if (k && keypoint < k->features.descriptors.rows) rows.push_back(k->features.descriptors.ptr(keypoint));
  }
  if (rows.empty()) return;
  std::size_t best = 0;
  int bestSum = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int sum = 0;
    for (std::size_t j = 0; j < rows.size(); ++j) sum += DescriptorDistance(rows[i], rows[j]);
    if (sum < bestSum) {
      bestSum = sum;
      best = i;
    }
  }
  // A fresh matrix, because cv::Mat copies share memory and writing into the old one would change
  // them too.
  point.descriptor = cv::Mat(1, Features::kDescriptorBytes, CV_8U);
  std::copy(rows[best], rows[best] + Features::kDescriptorBytes, point.descriptor.ptr());
}

Keyframe* OdometryMap::FindKeyframe(std::int64_t id) {
  auto it = keyframes_.find(id);
  return it == keyframes_.end() ? nullptr : it->second.get();
}

MapPoint* OdometryMap::FindPoint(std::int64_t id) {
  auto it = points_.find(id);
  return it == points_.end() ? nullptr : &it->second;
}

std::vector<std::int64_t> OdometryMap::Covisible(std::int64_t keyframe, std::size_t count, int minShared) {
  std::map<std::int64_t, int> shared;
  const Keyframe* k = FindKeyframe(keyframe);
  if (!k) return {};
  for (std::int64_t id : k->points) {
    if (id < 0) continue;
    const MapPoint* p = FindPoint(id);
    if (!p) continue;
    for (const auto& [other, keypoint] : p->observations) {
      if (other != keyframe) ++shared[other];
    }
  }
  std::vector<std::pair<int, std::int64_t>> ranked;
  for (const auto& [other, n] : shared) {
    if (n >= minShared) ranked.emplace_back(n, other);
  }
  // Most shared points first; on a tie the higher id, so ids 3 and 7 with 20 each give 7, then 3.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < ranked.size() && i < count; ++i) out.push_back(ranked[i].second);
  return out;
}

std::vector<Keyframe*> OdometryMap::Newest(std::size_t count) {
  std::vector<Keyframe*> out;
  for (auto it = keyframes_.rbegin(); it != keyframes_.rend() && out.size() < count; ++it)
    out.push_back(it->second.get());
  // Collected from the highest id down, then turned round: of ids 1 to 5, a count of 3 gives 3, 4,
  // 5.
  std::reverse(out.begin(), out.end());
  return out;
}

// Invalidates every keyframe and point pointer handed out. LocalMapper reads features without the
// lock, so its work must be over first, as after Cancel.
void OdometryMap::Clear() {
  keyframes_.clear();
  points_.clear();
  planes.clear();
}

}  // namespace vision
