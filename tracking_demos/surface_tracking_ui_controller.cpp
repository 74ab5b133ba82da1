#include "tracking_demos/surface_tracking_ui_controller.h"

#include "platform/engine/engine.h"
#include "tracking_demos/demo_panel.h"
#include "tracking_demos/surface_drag.h"

namespace SurfaceTracking {

void UIController::OnCreated() {
  tracker = tracking_demos::FindUnderSession<ar::SurfaceTracker>(Session.Get());
  tracking_demos::TurnOnSurfaceGestures(GetEngine(), TouchControl.Get());
}

void UIController::OnFrame() {
  tracking_demos::WriteSurfacePanel(GetEngine(), Status.Get(), Session.Get());
  tracking_demos::DragSurfaceTarget(GetEngine(), tracker.Get(), Session.Get());
}

void UIController::SwitchCenterMode() {
  tracking_demos::SwitchCameraOrWorldRoot(Session.Get());
}

engine::OperationList UIController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("SwitchCenterMode", &UIController::SwitchCenterMode)};
  return kOperations;
}

}  // namespace SurfaceTracking
