/*
 * Keeps the status panel current and moves the cube to a sparse map point under a moved finger.
 * The worker found at creation serves both the panel and the hit test.
 */
#include "tracking_demos/map_building_sparse_sample.h"

#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "tracking_demos/demo_panel.h"
#include "tracking_demos/map_drag.h"

namespace MapBuilding_Sparse {

void MapBuilding_SparseSample::OnCreated() {
  vioCamera = tracking_demos::FindUnderSession<ar::MotionTrackingCamera>(Session.Get());
  sparse = tracking_demos::FindUnderSession<ar::SparseSpatialMapWorker>(Session.Get());
  tracking_demos::TurnOnCubeGestures(GetEngine(), TouchControl.Get());
}

void MapBuilding_SparseSample::OnFrame() {
  engine::Engine& engine = GetEngine();
  if (Status) {
    // Written before the drag is handled, so the first hit shows on the panel a frame later:
    // onSparse set in frame 10 is read in frame 11.
    Status->text = tracking_demos::JoinLines(
        engine,
        {tracking_demos::DeviceTypeLine(vioCamera.Get()), tracking_demos::TrackingStatusLine(Session.Get()),
         tracking_demos::SparsePointCountLine(sparse.Get()),
         tracking_demos::CubeLocationLine(onSparse, false, sparse.Get()), "", "Gesture Instruction",
         "\tMove to Sparse Spatial Map Point: One Finger Move", "\tScale: Two Finger Pinch"});
  }
  const engine::Touch* touch = tracking_demos::MovedSingleTouch(engine);
  if (!touch) return;
  const auto point = tracking_demos::HitSparseMap(engine, sparse.Get(), touch->position);
  if (!point) return;
  // Nothing here clears the flag, so a later miss leaves both cube and text as they were.
  onSparse = true;
  if (TouchControl) TouchControl->GetTransform().SetPosition(*point);
}

}  // namespace MapBuilding_Sparse
