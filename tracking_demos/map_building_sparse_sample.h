#pragma once
// The sparse map building demo: the sparse map worker builds a point map of the room, one finger drags
// the cube onto its points and two fingers scale it; a status panel tells what the map holds.

#include "platform/ar/ar_session.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/text.h"
#include "platform/ui/touch_gesture_controller.h"

namespace MapBuilding_Sparse {

class MapBuilding_SparseSample : public engine::Script {
 public:
  engine::Ref<ui::Text> Status;
  engine::Ref<ar::ArSession> Session;
  engine::Ref<ui::TouchGestureController> TouchControl;
  engine::Ref<ar::MotionTrackingCamera> vioCamera;
  engine::Ref<ar::SparseSpatialMapWorker> sparse;
  bool onSparse = false;

  template <class V>
  void Fields(V& v) {
    v("Status", Status);
    v("Session", Session);
    v("TouchControl", TouchControl);
    v("vioCamera", vioCamera);
    v("sparse", sparse);
  }

 protected:
  void OnCreated() override;
  void OnFrame() override;
};

}  // namespace MapBuilding_Sparse
