#pragma once
// What the device senses for sparse maps: the feature points of the room it sees in this frame, and
// whether a stored map is recognised around it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/pose.h"
#include "platform/engine/math.h"

namespace ar {

struct ObservedPoint {
  // The same point of the room keeps its id across frames.
  std::uint64_t id = 0;
  engine::Vector3 position{0, 0, 0};  // in the device's world
};

class SparsePointSensor {
 public:
  virtual ~SparsePointSensor() = default;
  virtual std::vector<ObservedPoint> ObservedPoints() = 0;
  // The same into a list the caller keeps from frame to frame, so its buffer is reused.
  virtual void ObservedPoints(std::vector<ObservedPoint>& into) { into = ObservedPoints(); }
  // The pose of the map's origin in the device's world when the map is recognised in this frame.
  virtual std::optional<Pose> LocateMap(const std::string& mapId,
                                        const std::vector<engine::Vector3>& points) = 0;
};

}  // namespace ar
