#pragma once
// The surface tracking demo: the shared surface demo with a center-mode switch between the camera and the
// world root.

#include "tracking_demos/surface_demo_controller.h"

namespace SurfaceTracking {

class UIController : public tracking_demos::SurfaceDemoController {
 public:
  void SwitchCenterMode() override;
};

}  // namespace SurfaceTracking
