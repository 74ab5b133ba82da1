#pragma once
// What the two surface tracking demos share: one finger drags the surface tracker's target over the seen
// surface, two fingers rotate and scale the model, and a status panel. Each demo gives its own rule for
// the center-mode switch (and what it needs for it).

#include "platform/ar/ar_session.h"
#include "platform/ar/surface_tracker.h"
#include "platform/engine/operation.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/text.h"
#include "platform/ui/touch_gesture_controller.h"

namespace tracking_demos {

class SurfaceDemoController : public engine::Script {
 public:
  engine::Ref<ui::Text> Status;
  engine::Ref<ar::ArSession> Session;
  engine::Ref<ui::TouchGestureController> TouchControl;
  engine::Ref<ar::SurfaceTracker> tracker;

  virtual void SwitchCenterMode() = 0;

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

}  // namespace tracking_demos
