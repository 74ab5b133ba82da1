/*
 * Waits frame by frame until the device supports motion tracking and its start-up delay has
 * passed, then records the tracker and announces it; the hit test answers only from then on,
 * casting its ray in device space and returning scene points.
 */
#include "platform/ar/motion_tracking_camera.h"

#include <cmath>

#include "platform/ar/ar_system.h"

namespace ar {

void MotionTrackingCamera::OnFrame() {
  if (device_) return;
  ar::Device* device = ArSystem::Of(GetEngine()).GetDevice();
  if (!device || !device->MotionDeviceSupported()) return;
  // Only frames with a supporting device are counted: with a delay of 3, three frames return here
  // and the fourth creates the tracker.
  if (framesRun_++ < device->MotionDeviceDelayFrames()) return;
  device_ = MotionTrackingDevice{device->MotionDeviceType()};
  DeviceCreated.Raise();
}

std::vector<engine::Vector3> MotionTrackingCamera::HitTestAgainstHorizontalPlane(
    engine::Vector2 viewPoint) const {
  std::vector<engine::Vector3> points;
  ArSystem& system = ArSystem::Of(GetEngine());
  ar::Device* device = system.GetDevice();
  if (!device_ || !device) return points;
  const ViewInfo view = system.View();
  const float tanV = std::tan(glm::radians(view.fieldOfView) * 0.5f);
  const float tanH = tanV * view.aspect;
  const Pose camera = device->CameraPose();
  const engine::Vector3 direction =
      camera.rotation *
      glm::normalize(engine::Vector3((2 * viewPoint.x - 1) * tanH, (2 * viewPoint.y - 1) * tanV, 1));
  for (const engine::Vector3& p : device->RayHitHorizontalPlanes(camera.position, direction)) {
    points.push_back(system.DeviceToScene().Apply(p));
  }
  return points;
}

}  // namespace ar
