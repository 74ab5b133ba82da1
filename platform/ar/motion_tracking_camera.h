#pragma once
// The motion-tracking camera: creates the device's motion tracker a few frames after its start and
// hit-tests horizontal planes the device has found.

#include <optional>
#include <vector>

#include "platform/ar/ar_types.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/script.h"

namespace ar {

struct MotionTrackingDevice {
  MotionTrackingDeviceType type = MotionTrackingDeviceType::MotionTracker;
};

class MotionTrackingCamera : public engine::Script {
 public:
  // Raised once, when the device exists.
  engine::Event<MotionTrackingCamera> DeviceCreated;

  // Absent until created.
  const std::optional<MotionTrackingDevice>& Device() const { return device_; }
  // Scene points where the ray through a normalised view point (0..1, origin lower left) meets the device's
  // horizontal planes, nearest first; none without a device.
  std::vector<engine::Vector3> HitTestAgainstHorizontalPlane(engine::Vector2 viewPoint) const;

  template <class V>
  void Fields(V& v) {
    v("DeviceCreated", DeviceCreated);
  }

 protected:
  void OnFrame() override;

 private:
  std::optional<MotionTrackingDevice> device_;
  int framesRun_ = 0;
};

}  // namespace ar
