#pragma once
// What the map building demos share: finding their package parts, switching the cube's gestures on, the
// map lines of the panel and the drags onto sparse map points and onto the dense mesh.

#include <optional>
#include <string>

#include "platform/engine/input.h"
#include "platform/engine/math.h"

namespace ar {
class DenseSpatialMapBuilder;
class SparseSpatialMapWorker;
}  // namespace ar
namespace engine {
class Engine;
}
namespace ui {
class TouchGestureController;
}

namespace tracking_demos {

// Two fingers only scale the cube.
void TurnOnCubeGestures(engine::Engine& engine, ui::TouchGestureController* control);
// "Sparse Point Cloud Count: " and the points of the worker's localized map.
std::string SparsePointCountLine(const ar::SparseSpatialMapWorker* sparse);
// "Dense Mesh Block Count: " and the builder's mesh blocks.
std::string DenseBlockCountLine(const ar::DenseSpatialMapBuilder* dense);
// "Cube Location: " and where the cube was put.
std::string CubeLocationLine(bool onSparse, bool onDense, const ar::SparseSpatialMapWorker* sparse);

// The one finger that moved this frame, off the UI.
const engine::Touch* MovedSingleTouch(engine::Engine& engine);
// The world point of the localized map's first point hit at the touch, if any.
std::optional<engine::Vector3> HitSparseMap(engine::Engine& engine, const ar::SparseSpatialMapWorker* sparse,
                                            engine::Vector2 touchPixels);
// Where the ray through the touch meets a collider, if it does.
std::optional<engine::Vector3> HitCollider(engine::Engine& engine, engine::Vector2 touchPixels);

}  // namespace tracking_demos
