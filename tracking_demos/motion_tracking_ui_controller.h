#pragma once
// The motion tracking demo: a status panel, the model put on a detected plane and moved there with one
// finger (the package's own tracker) or moved freely by the gesture controller (ARCore, ARKit), and
// buttons that switch the center mode and unlock the plane.

#include "platform/ar/ar_session.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/engine/operation.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "platform/ui/touch_gesture_controller.h"

namespace MotionTracking {

class UIController : public engine::Script {
 public:
  engine::Ref<ui::Text> Status;
  engine::Ref<ar::ArSession> Session;
  // Its interactable flag is the plane lock: interactable while the plane stays where the model was put.
  engine::Ref<ui::Button> UnlockPlaneButton;
  engine::Ref<engine::SceneObject> Plane;
  engine::Ref<ui::TouchGestureController> TouchControl;
  engine::Ref<ar::MotionTrackingCamera> vioCamera;

  void SwitchCenterMode();
  void UnlockPlane();

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Status", Status);
    v("Session", Session);
    v("UnlockPlaneButton", UnlockPlaneButton);
    v("Plane", Plane);
    v("TouchControl", TouchControl);
    v("vioCamera", vioCamera);
  }

 protected:
  void OnCreated() override;
  void OnFrame() override;

 private:
  void OnDeviceCreated();
  bool OwnTracker() const;
  bool PlaneLocked() const { return UnlockPlaneButton && UnlockPlaneButton->Interactable(); }
  void WritePanel();
  void KeepPlane();
  void PlaceByTouch();
};

}  // namespace MotionTracking
