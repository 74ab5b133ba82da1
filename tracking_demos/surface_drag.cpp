/*
 * Sets up the model's gestures, writes the panel and moves the surface tracker's target under a
 * dragging finger. The finger's pixels are normalised, then mapped to the camera image with the
 * frame's camera parameters, and the tracker gets that image point.
 */
#include "tracking_demos/surface_drag.h"

#include "platform/ar/ar_session.h"
#include "platform/ar/screen_to_image.h"
#include "platform/ar/surface_tracker.h"
#include "platform/ui/text.h"
#include "platform/ui/touch_gesture_controller.h"
#include "tracking_demos/demo_panel.h"

namespace tracking_demos {

void TurnOnSurfaceGestures(engine::Engine& engine, ui::TouchGestureController* control) {
  if (!control) return;
  // One-finger dragging stays off so that the gesture controller does not compete with
  // DragSurfaceTarget.
  control->TurnOn(&control->GetTransform(), engine.MainCamera(), ui::OneFingerDragMode::None,
                  ui::TwoFingerDragMode::None, true, true);
}

void WriteSurfacePanel(engine::Engine& engine, ui::Text* status, const ar::ArSession* session) {
  if (!status) return;
  status->text = JoinLines(
      engine, {CenterModeLine(session), "", "Gesture Instruction", "\tMove on Surface: One Finger Move",
               "\tRotate: Two Finger Horizontal Move", "\tScale: Two Finger Pinch"});
}

void DragSurfaceTarget(engine::Engine& engine, ar::SurfaceTracker* tracker, const ar::ArSession* session) {
  const engine::Touch* touch = SingleTouchOffUi(engine);
  if (!touch || touch->phase != engine::TouchPhase::Moved) return;
  const engine::Vector2 point = NormalisedScreenPoint(engine, touch->position);
  // The parameters are dereferenced below, so a session without them for this frame must stop
  // here.
  if (!tracker || !tracker->HasTrackingObject() || !session || !session->FrameCameraParameters()) return;
  // The session's own camera is preferred; the main camera stands in when none is set.
  const engine::Camera* camera = session->camera ? session->camera.Get() : engine.MainCamera();
  if (!camera) return;
  tracker->AlignTargetToCameraImagePoint(
      ar::ScreenToImage(point, *session->FrameCameraParameters(), *camera));
}

}  // namespace tracking_demos
