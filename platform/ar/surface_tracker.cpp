#include "platform/ar/surface_tracker.h"

#include "platform/ar/ar_system.h"
#include "platform/engine/transform.h"

namespace ar {

void SurfaceTracker::AlignTargetToCameraImagePoint(engine::Vector2 imagePoint) {
  ArSystem& system = ArSystem::Of(GetEngine());
  Device* device = system.GetDevice();
  if (!hasTrackingObject_ || !target || !device) return;
  const auto parameters = device->Camera();
  if (!parameters) return;
  // Back through the intrinsics to a ray, then onto the nearest plane the device found, else the default
  // surface.
  const engine::Vector3 local((imagePoint.x - parameters->principalPoint.x) / parameters->focalLength.x,
                              (parameters->principalPoint.y - imagePoint.y) / parameters->focalLength.y, 1);
  const Pose camera = device->CameraPose();
  const engine::Vector3 direction = camera.rotation * glm::normalize(local);
  const auto hits = device->RayHitHorizontalPlanes(camera.position, direction);
  const engine::Vector3 point = hits.empty() ? camera.position + direction * defaultDistance : hits.front();
  target->GetTransform().SetPosition(system.DeviceToScene().Apply(point));
}

}  // namespace ar
