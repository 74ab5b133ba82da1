/*
 * Runs the surface demos' common frame: gestures are set up once, then each frame writes the panel
 * and drags the tracker's target.
 */
#include "tracking_demos/surface_demo_controller.h"

#include "platform/engine/engine.h"
#include "tracking_demos/demo_panel.h"
#include "tracking_demos/surface_drag.h"

namespace tracking_demos {

void SurfaceDemoController::OnCreated() {
  tracker = FindUnderSession<ar::SurfaceTracker>(Session.Get());
  TurnOnSurfaceGestures(GetEngine(), TouchControl.Get());
}

void SurfaceDemoController::OnFrame() {
  WriteSurfacePanel(GetEngine(), Status.Get(), Session.Get());
  DragSurfaceTarget(GetEngine(), tracker.Get(), Session.Get());
}

engine::OperationList SurfaceDemoController::Operations() const {
  // The pointer names a pure virtual method, so a call through it reaches the derived demo's own
  // switch.
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("SwitchCenterMode", &SurfaceDemoController::SwitchCenterMode)};
  return kOperations;
}

}  // namespace tracking_demos
