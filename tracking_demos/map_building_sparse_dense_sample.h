#pragma once
// The sparse and dense map building demo: the sparse map worker and the dense map builder run together;
// one finger drags the cube onto sparse map points or onto the dense mesh, a button switches between the
// two, and two fingers scale the cube.

#include "platform/ar/ar_session.h"
#include "platform/ar/dense_spatial_map_builder.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/operation.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/text.h"
#include "platform/ui/touch_gesture_controller.h"

namespace MapBuilding_Sparse_Dense {

class MapBuilding_Sparse_DenseSample : public engine::Script {
 public:
  engine::Ref<ui::Text> Status;
  engine::Ref<ar::ArSession> Session;
  engine::Ref<ui::TouchGestureController> TouchControl;
  engine::Ref<ar::MotionTrackingCamera> vioCamera;
  engine::Ref<ar::SparseSpatialMapWorker> sparse;
  engine::Ref<ar::DenseSpatialMapBuilder> dense;
  bool onSparse = false;
  bool onDense = false;
  bool moveOnSparse = true;

  void SwitchMoveLocation();

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Status", Status);
    v("Session", Session);
    v("TouchControl", TouchControl);
    v("vioCamera", vioCamera);
    v("sparse", sparse);
    v("dense", dense);
  }

 protected:
  void OnCreated() override;
  void OnFrame() override;
};

}  // namespace MapBuilding_Sparse_Dense
