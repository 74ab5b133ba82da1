/*
 * Holds feature points in the device's world and reports those the simulated camera sees in the
 * current frame. CameraView reads the camera and its pose once and then tests point after point;
 * ObservedPoints runs it over the field's own points, LocateMap over a map's points after moving
 * them to where the map sits. Both give nothing while world tracking is not running.
 */
#include "platform/ar/sim/point_field.h"

#include <algorithm>
#include <random>

#include "platform/ar/map_system.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/engine.h"

namespace ar::sim {

namespace {
constexpr float kNearest = 0.05f;
}

// The inverse pose is turned into a matrix here, once, so that testing a point costs one product
// and one sum. A view made without a camera sees nothing.
CameraView::CameraView(const DeviceSimulator& device, float range) : camera_(device.Camera()), range_(range) {
  const Pose toCamera = device.CameraPose().Inverse();
  rotation_ = glm::mat3_cast(toCamera.rotation);
  translation_ = toCamera.position;
}

bool CameraView::Sees(engine::Vector3 world) const {
  if (!camera_) return false;
  const engine::Vector3 local = rotation_ * world + translation_;
  // Depth runs along positive z. Squared lengths are compared, which saves a square root for each
  // point.
  if (local.z <= kNearest || glm::dot(local, local) > range_ * range_) return false;
  // The image point times the depth, which is positive here, so no division is needed.
  const float uz = camera_->focalLength.x * local.x + camera_->principalPoint.x * local.z;
  const float vz = camera_->focalLength.y * local.y + camera_->principalPoint.y * local.z;
  // With focal length 500, principal point 320 and image width 640, a point at x 1 and depth 2
  // gives uz 1140 against a limit of 1280, so it is inside, at column 570.
  return uz >= 0 && uz <= camera_->imageSize.x * local.z && vz >= 0 && vz <= camera_->imageSize.y * local.z;
}

bool InCameraView(const DeviceSimulator& device, engine::Vector3 world, float range) {
  return CameraView(device, range).Sees(world);
}

PointField& PointField::Install(engine::Engine& engine, DeviceSimulator& device) {
  auto field = std::make_unique<PointField>(device);
  PointField& ref = *field;
  MappingSystem::Of(engine).SetPointSensor(std::move(field));
  return ref;
}

void PointField::AddPoint(engine::Vector3 point) {
  points_.push_back(point);
}

void PointField::AddPoints(const std::vector<engine::Vector3>& points) {
  points_.insert(points_.end(), points.begin(), points.end());
}

void PointField::ScatterInBox(engine::Vector3 min, engine::Vector3 max, int count, std::uint32_t seed) {
  // The engine's own mapping of raw draws to [0, 1): library distributions differ between standard libraries.
  std::mt19937 random(seed);
  // Only the top 24 bits are kept because a float holds that many exactly; the largest draw is
  // therefore just below 1 and is not rounded up to it.
  auto unit = [&random] { return static_cast<float>(random() >> 8) / static_cast<float>(1u << 24); };
  for (int i = 0; i < count; ++i) {
    // Drawn in separate statements, since C++ does not fix the order in which function arguments
    // are evaluated and the axes could swap between compilers.
    const float x = unit();
    const float y = unit();
    const float z = unit();
    points_.push_back(min + (max - min) * engine::Vector3(x, y, z));
  }
}

bool PointField::Sensing() const {
  return device_.WorldTrackingStatus() != TrackingStatus::NotTracking;
}

std::vector<ObservedPoint> PointField::ObservedPoints() {
  std::vector<ObservedPoint> seen;
  ObservedPoints(seen);
  return seen;
}

void PointField::ObservedPoints(std::vector<ObservedPoint>& seen) {
  seen.clear();
  if (!Sensing()) return;
  const CameraView view(device_, range_);
  for (std::size_t i = 0; i < points_.size(); ++i) {
    // The index serves as the id, so ids stay the same while points are only added; after Clear
    // they count from 0 again.
    if (view.Sees(points_[i])) seen.push_back({static_cast<std::uint64_t>(i), points_[i]});
  }
}

std::optional<Pose> PointField::LocateMap(const std::string& mapId,
                                          const std::vector<engine::Vector3>& points) {
  if (!Sensing() || points.empty()) return std::nullopt;
  auto it = mapPoses_.find(mapId);
  const Pose pose = it == mapPoses_.end() ? Pose{} : it->second;
  // With a minimum of 10, a map of 4 points needs all 4 in view. Even a minimum of 0 asks for one,
  // because the count is checked only after a point was seen.
  const int needed = std::min(minimumLocalizePoints_, static_cast<int>(points.size()));
  int inView = 0;
  const CameraView view(device_, range_);
  for (const engine::Vector3& point : points) {
    if (view.Sees(pose.Apply(point)) && ++inView >= needed) return pose;
  }
  return std::nullopt;
}

}  // namespace ar::sim
