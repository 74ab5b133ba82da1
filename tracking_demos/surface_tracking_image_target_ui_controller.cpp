/*
 * Adds the name card to the shared surface demo, for use by the center-mode switch.
 */
#include "tracking_demos/surface_tracking_image_target_ui_controller.h"

#include "platform/engine/engine.h"
#include "tracking_demos/demo_panel.h"

namespace SurfaceTracking_ImageTarget {

void UIController::OnCreated() {
  // The base call finds the tracker and turns on the gestures; without it neither happens.
  SurfaceDemoController::OnCreated();
  controllerNamecard = tracking_demos::FindNamecard(GetEngine());
}

void UIController::SwitchCenterMode() {
  tracking_demos::SwitchSkippingExternalControl(Session.Get(), controllerNamecard.Get());
}

}  // namespace SurfaceTracking_ImageTarget
