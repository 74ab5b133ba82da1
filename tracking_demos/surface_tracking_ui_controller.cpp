/*
 * Supplies the plain surface demo's center-mode rule, which needs only the session.
 */
#include "tracking_demos/surface_tracking_ui_controller.h"

#include "tracking_demos/demo_panel.h"

namespace SurfaceTracking {

void UIController::SwitchCenterMode() {
  tracking_demos::SwitchCameraOrWorldRoot(Session.Get());
}

}  // namespace SurfaceTracking
