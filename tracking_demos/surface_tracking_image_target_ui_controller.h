#pragma once
// The surface tracking demo with a name card: as the plain surface demo, with a center-mode switch that
// can centre the world on the name card.

#include "platform/ar/image_target.h"
#include "platform/engine/ref.h"
#include "tracking_demos/surface_demo_controller.h"

namespace SurfaceTracking_ImageTarget {

class UIController : public tracking_demos::SurfaceDemoController {
 public:
  engine::Ref<ar::ImageTarget> controllerNamecard;

  void SwitchCenterMode() override;

  template <class V>
  void Fields(V& v) {
    SurfaceDemoController::Fields(v);
    v("controllerNamecard", controllerNamecard);
  }

 protected:
  void OnCreated() override;
};

}  // namespace SurfaceTracking_ImageTarget
