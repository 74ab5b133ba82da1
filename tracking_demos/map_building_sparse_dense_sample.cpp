/*
 * Lets a touch place one object on either the sparse or the dense map while a panel shows the
 * state of both. moveOnSparse picks the map for the next touch, whereas onSparse and onDense tell
 * where the last hit landed. The two can differ after a switch, until a touch hits the newly
 * chosen map. The panel is written before the touch is handled, so it shows a move one frame
 * later.
 */
#include "tracking_demos/map_building_sparse_dense_sample.h"

#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "tracking_demos/demo_panel.h"
#include "tracking_demos/map_drag.h"

namespace MapBuilding_Sparse_Dense {

void MapBuilding_Sparse_DenseSample::OnCreated() {
  vioCamera = tracking_demos::FindUnderSession<ar::MotionTrackingCamera>(Session.Get());
  sparse = tracking_demos::FindUnderSession<ar::SparseSpatialMapWorker>(Session.Get());
  dense = tracking_demos::FindUnderSession<ar::DenseSpatialMapBuilder>(Session.Get());
  tracking_demos::TurnOnCubeGestures(GetEngine(), TouchControl.Get());
}

void MapBuilding_Sparse_DenseSample::OnFrame() {
  engine::Engine& engine = GetEngine();
  if (Status) {
    const std::string target = moveOnSparse ? "Sparse Spatial Map Point" : "Dense Spatial Map Mesh";
    Status->text = tracking_demos::JoinLines(
        engine,
        {tracking_demos::DeviceTypeLine(vioCamera.Get()), tracking_demos::TrackingStatusLine(Session.Get()),
         tracking_demos::SparsePointCountLine(sparse.Get()), tracking_demos::DenseBlockCountLine(dense.Get()),
         tracking_demos::CubeLocationLine(onSparse, onDense, sparse.Get()), "", "Gesture Instruction",
         "\tMove to " + target + ": One Finger Move", "\tScale: Two Finger Pinch"});
  }
  const engine::Touch* touch = tracking_demos::MovedSingleTouch(engine);
  if (!touch) return;
  const auto point = moveOnSparse ? tracking_demos::HitSparseMap(engine, sparse.Get(), touch->position)
                                  : tracking_demos::HitCollider(engine, touch->position);
  // A miss keeps the object and both location flags as they were.
  if (!point) return;
  onSparse = moveOnSparse;
  onDense = !moveOnSparse;
  if (TouchControl) TouchControl->GetTransform().SetPosition(*point);
}

void MapBuilding_Sparse_DenseSample::SwitchMoveLocation() {
  // Moves nothing by itself; the object stays on its old map until the next hit.
  moveOnSparse = !moveOnSparse;
}

engine::OperationList MapBuilding_Sparse_DenseSample::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("SwitchMoveLocation", &MapBuilding_Sparse_DenseSample::SwitchMoveLocation)};
  return kOperations;
}

}  // namespace MapBuilding_Sparse_Dense
