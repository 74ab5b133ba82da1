#pragma once
// The surface demos' shared frame: their status panel and the one-finger drag of the surface tracker's
// target to the camera image point under the finger.

namespace ar {
class ArSession;
class SurfaceTracker;
}  // namespace ar
namespace engine {
class Engine;
}
namespace ui {
class Text;
class TouchGestureController;
}  // namespace ui

namespace tracking_demos {

void TurnOnSurfaceGestures(engine::Engine& engine, ui::TouchGestureController* control);
void WriteSurfacePanel(engine::Engine& engine, ui::Text* status, const ar::ArSession* session);
// Only a moved finger drags: a resting one leaves the target where it is.
void DragSurfaceTarget(engine::Engine& engine, ar::SurfaceTracker* tracker, const ar::ArSession* session);

}  // namespace tracking_demos
