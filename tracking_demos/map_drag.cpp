/*
 * Turns touches and map state into cube positions and panel lines for the map demos. A caller
 * first asks for a moved touch, then passes its pixel position to one of the two hit functions and
 * moves the cube if a point comes back. Missing parts give an empty result or a panel line, so
 * callers need no checks of their own.
 */
#include "tracking_demos/map_drag.h"

#include "platform/ar/dense_spatial_map_builder.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics_world.h"
#include "platform/ui/touch_gesture_controller.h"
#include "tracking_demos/demo_panel.h"

namespace tracking_demos {

void TurnOnCubeGestures(engine::Engine& engine, ui::TouchGestureController* control) {
  if (!control) return;
  // Both drag modes are off because the demos place the cube themselves.
  control->TurnOn(&control->GetTransform(), engine.MainCamera(), ui::OneFingerDragMode::None,
                  ui::TwoFingerDragMode::None, true, false);
}

std::string SparsePointCountLine(const ar::SparseSpatialMapWorker* sparse) {
  const ar::SparseSpatialMap* map = sparse ? sparse->LocalizedMap() : nullptr;
  // CountText gets the pointer as well as the number, so a missing map can be told from a map with
  // 0 points.
  return "Sparse Point Cloud Count: " + CountText(map, map ? map->PointCloud().size() : 0);
}

std::string DenseBlockCountLine(const ar::DenseSpatialMapBuilder* dense) {
  return "Dense Mesh Block Count: " + CountText(dense, dense ? dense->MeshBlocks().size() : 0);
}

std::string CubeLocationLine(bool onSparse, bool onDense, const ar::SparseSpatialMapWorker* sparse) {
  std::string line = "Cube Location: ";
  // The sparse flag is tested first and wins if both are set. Air needs a worker that is tracking;
  // otherwise the line ends in kMissing.
  if (onSparse) return line + "On Sparse Spatial Map";
  if (onDense) return line + "On Dense Spatial Map";
  if (sparse && sparse->MotionTrackingStatus() != ar::TrackingStatus::NotTracking) return line + "Air";
  return line.append(kMissing);
}

const engine::Touch* MovedSingleTouch(engine::Engine& engine) {
  const engine::Touch* touch = SingleTouchOffUi(engine);
  // A finger that has just landed, rests or lifts gives null, as does no usable touch.
  return touch && touch->phase == engine::TouchPhase::Moved ? touch : nullptr;
}

std::optional<engine::Vector3> HitSparseMap(engine::Engine& engine, const ar::SparseSpatialMapWorker* sparse,
                                            engine::Vector2 touchPixels) {
  // The map's hit test takes a normalised point, while HitCollider hands raw pixels to the camera.
  const engine::Vector2 point = NormalisedScreenPoint(engine, touchPixels);
  const ar::SparseSpatialMap* map = sparse ? sparse->LocalizedMap() : nullptr;
  if (!map) return std::nullopt;
  const std::vector<engine::Vector3> points = map->HitTest(point);
  if (points.empty()) return std::nullopt;
  // The hit is in the map's own space. With the map moved to (1, 0, 0), unturned and unscaled, a
  // hit at (0, 0, 2) becomes (1, 0, 2).
  return map->GetTransform().TransformPoint(points.front());
}

std::optional<engine::Vector3> HitCollider(engine::Engine& engine, engine::Vector2 touchPixels) {
  engine::Camera* camera = engine.MainCamera();
  if (!camera) return std::nullopt;
  const auto hit = physics::Raycast(engine, camera->ScreenPointToRay(touchPixels), physics::kUnlimited,
                                    physics::kAllLayers);
  if (!hit) return std::nullopt;
  return hit->point;
}

}  // namespace tracking_demos
