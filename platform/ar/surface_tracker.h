#pragma once
// Tracks a surface in front of the camera and keeps a target object on it where the user points.

#include "platform/ar/pose.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace ar {

class SurfaceTracker : public engine::Script {
 public:
  // The object kept on the surface.
  engine::Ref<engine::SceneObject> target;
  // Distance of the surface in front of the camera where the device finds no plane, in metres.
  float defaultDistance = 1.0f;

  // The tracking object exists from the first frame after the tracker started.
  bool HasTrackingObject() const { return hasTrackingObject_; }
  // Moves the target to the surface point seen at a camera image point (pixels, origin top left).
  void AlignTargetToCameraImagePoint(engine::Vector2 imagePoint);

  template <class V>
  void Fields(V& v) {
    v("target", target);
    v("defaultDistance", defaultDistance);
  }

 protected:
  void OnFrame() override { hasTrackingObject_ = true; }

 private:
  bool hasTrackingObject_ = false;
};

}  // namespace ar
