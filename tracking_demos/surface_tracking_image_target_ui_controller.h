#pragma once
// The surface tracking demo with a name card: as the plain surface demo, with a center-mode switch that
// can centre the world on the name card.

#include "platform/ar/ar_session.h"
#include "platform/ar/image_target.h"
#include "platform/ar/surface_tracker.h"
#include "platform/engine/operation.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/text.h"
#include "platform/ui/touch_gesture_controller.h"

namespace SurfaceTracking_ImageTarget {

class UIController : public engine::Script {
 public:
  engine::Ref<ui::Text> Status;
  engine::Ref<ar::ArSession> Session;
  engine::Ref<ui::TouchGestureController> TouchControl;
  engine::Ref<ar::SurfaceTracker> tracker;
  engine::Ref<ar::ImageTarget> controllerNamecard;

  void SwitchCenterMode();

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Status", Status);
    v("Session", Session);
    v("TouchControl", TouchControl);
    v("tracker", tracker);
    v("controllerNamecard", controllerNamecard);
  }

 protected:
  void OnCreated() override;
  void OnFrame() override;
};

}  // namespace SurfaceTracking_ImageTarget
