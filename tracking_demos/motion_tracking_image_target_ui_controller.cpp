/*
 * Lets the gesture controller do all the moving of the model, while this script writes the panel
 * and switches the center mode. The camera and name card are looked up once at creation; the panel
 * and the switch then use them.
 */
#include "tracking_demos/motion_tracking_image_target_ui_controller.h"

#include "platform/engine/engine.h"
#include "tracking_demos/demo_panel.h"

namespace MotionTracking_ImageTarget {

void UIController::OnCreated() {
  vioCamera = tracking_demos::FindUnderSession<ar::MotionTrackingCamera>(Session.Get());
  controllerNamecard = tracking_demos::FindNamecard(GetEngine());
  if (TouchControl) {
    // One finger drags freely and two fingers move near or far, matching the instructions in
    // OnFrame; change both together.
    TouchControl->TurnOn(&TouchControl->GetTransform(), GetEngine().MainCamera(), ui::OneFingerDragMode::Free,
                         ui::TwoFingerDragMode::NearFar, true, true);
  }
}

void UIController::OnFrame() {
  if (!Status) return;
  Status->text = tracking_demos::JoinLines(
      GetEngine(),
      {tracking_demos::DeviceTypeLine(vioCamera.Get()), tracking_demos::TrackingStatusLine(Session.Get()),
       tracking_demos::CenterModeLine(Session.Get()), "", "Gesture Instruction",
       "\tMove in View: One Finger Move", "\tMove Near/Far: Two Finger Vertical Move",
       "\tRotate: Two Finger Horizontal Move", "\tScale: Two Finger Pinch"});
}

void UIController::SwitchCenterMode() {
  tracking_demos::SwitchSkippingExternalControl(Session.Get(), controllerNamecard.Get());
}

engine::OperationList UIController::Operations() const {
  // Static, so the array still exists after the call returns. The string is the name the scene's
  // button is bound to.
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("SwitchCenterMode", &UIController::SwitchCenterMode)};
  return kOperations;
}

}  // namespace MotionTracking_ImageTarget
