#pragma once
// The surface tracking demo: one finger drags the surface tracker's target over the seen surface, two
// fingers rotate and scale the model; a status panel and a center-mode switch.

#include "platform/ar/ar_session.h"
#include "platform/ar/image_target.h"
#include "platform/ar/surface_tracker.h"
#include "platform/engine/operation.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/text.h"
#include "platform/ui/touch_gesture_controller.h"

namespace SurfaceTracking {

class UIController : public engine::Script {
 public:
  engine::Ref<ui::Text> Status;
  engine::Ref<ar::ArSession> Session;
  engine::Ref<ui::TouchGestureController> TouchControl;
  engine::Ref<ar::SurfaceTracker> tracker;

  void SwitchCenterMode();

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Status", Status);
    v("Session", Session);
    v("TouchControl", TouchControl);
    v("tracker", tracker);
  }

 protected:
  void OnCreated() override;
  void OnFrame() override;
};

}  // namespace SurfaceTracking
