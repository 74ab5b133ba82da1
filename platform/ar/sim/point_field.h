#pragma once
// The simulated room's feature points for sparse maps: the camera sees the points inside its view, a worker
// builds maps from them, and a stored map is recognised when enough of its points are in view where the
// map sits in the room.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/camera_parameters.h"
#include "platform/ar/pose.h"
#include "platform/ar/sparse_point_sensor.h"

namespace engine {
class Engine;
}

namespace ar::sim {

class DeviceSimulator;

// Whether the device camera, as it is in this frame, sees points of the device's world no farther than
// `range` metres; made once for the many points of a frame.
class CameraView {
 public:
  CameraView(const DeviceSimulator& device, float range);
  bool Sees(engine::Vector3 world) const;

 private:
  std::optional<CameraParameters> camera_;
  // From the device's world into the camera's frame.
  glm::mat3 rotation_{1.0f};
  engine::Vector3 translation_{0.0f};
  float range_;
};

// Whether the device camera sees a point of the device's world, no farther than `range` metres.
bool InCameraView(const DeviceSimulator& device, engine::Vector3 world, float range);

class PointField final : public SparsePointSensor {
 public:
  explicit PointField(DeviceSimulator& device) : device_(device) {}
  // Makes a point field the AR package's point sensor for this engine and returns it.
  static PointField& Install(engine::Engine& engine, DeviceSimulator& device);

  void AddPoint(engine::Vector3 point);
  void AddPoints(const std::vector<engine::Vector3>& points);
  // `count` points spread evenly at random in the box, the same for the same seed on every machine.
  void ScatterInBox(engine::Vector3 min, engine::Vector3 max, int count, std::uint32_t seed = 1);
  void Clear() { points_.clear(); }
  std::size_t Count() const { return points_.size(); }
  const std::vector<engine::Vector3>& Points() const { return points_; }

  // Points farther than this from the camera are not seen; 10 m by default.
  void SetViewRange(float metres) { range_ = metres; }
  // Where a stored map's origin sits in the device's world; by default where it was built, the origin.
  void PlaceMap(const std::string& mapId, const Pose& pose) { mapPoses_[mapId] = pose; }
  // A map is recognised when at least this many of its points are in view (all of them for smaller maps).
  void SetMinimumLocalizePoints(int count) { minimumLocalizePoints_ = count; }

  std::vector<ObservedPoint> ObservedPoints() override;
  void ObservedPoints(std::vector<ObservedPoint>& into) override;
  std::optional<Pose> LocateMap(const std::string& mapId,
                                const std::vector<engine::Vector3>& points) override;

 private:
  bool Sensing() const;

  DeviceSimulator& device_;
  std::vector<engine::Vector3> points_;
  std::map<std::string, Pose> mapPoses_;
  float range_ = 10;
  int minimumLocalizePoints_ = 10;
};

}  // namespace ar::sim
