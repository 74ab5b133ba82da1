/*
 * Moves, scales and turns a target object with one or two fingers. Each ProcessTouches call picks
 * up to two fingers that did not begin on the UI, compares them with those kept from the previous
 * call, and applies the difference to the target. A call that finds different fingers only records
 * their positions, so a gesture takes effect from its second call on. TurnOn supplies the target
 * and the modes, and the controller is registered with the UI service while it is enabled.
 */
#include "platform/ui/touch_gesture_controller.h"

#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/ui/ui_service.h"

namespace ui {
namespace {

// Finger distances below this are too small for a stable pinch ratio.
constexpr float kMinPinchPixels = 1.0f;

}  // namespace

void TouchGestureController::TurnOn(engine::Transform* target, engine::Camera* camera,
                                    OneFingerDragMode oneFingerDrag, TwoFingerDragMode twoFingerDrag,
                                    bool twoFingerScale, bool twoFingerRotate) {
  target_ = target;
  camera_ = camera;
  oneFingerDrag_ = oneFingerDrag;
  twoFingerDrag_ = twoFingerDrag;
  twoFingerScale_ = twoFingerScale;
  twoFingerRotate_ = twoFingerRotate;
  on_ = true;
  // With no remembered fingers, the next ProcessTouches call only records positions, so the new
  // target is not moved by a difference measured before it was set.
  fingers_.clear();
}

void TouchGestureController::TurnOff() {
  on_ = false;
  fingers_.clear();
}

void TouchGestureController::OnEnabled() {
  GetEngine().Service<UiService>().AddGestureController(*this);
}

void TouchGestureController::OnDisabled() {
  fingers_.clear();
  GetEngine().Service<UiService>().RemoveGestureController(*this);
}

void TouchGestureController::ProcessTouches(UiService& ui) {
  const engine::Input& input = GetEngine().GetInput();
  std::vector<Finger> current;
  std::set<int> present;
  for (int i = 0; i < input.TouchCount(); ++i) {
    const engine::Touch& touch = input.GetTouch(i);
    present.insert(touch.fingerId);
    // A new touch decides afresh: its finger id may be one that ended on the UI in the frame before.
    if (touch.phase == engine::TouchPhase::Began) {
      if (ui.IsOverUI(touch.position)) {
        fingersOnUi_.insert(touch.fingerId);
      } else {
        fingersOnUi_.erase(touch.fingerId);
      }
    }
    const bool finished =
        touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled;
    // A finger that began on the UI stays excluded for its whole life, even after it slides off. A
    // finished touch is left out too, so the finger that remains starts a new gesture.
    if (finished || fingersOnUi_.contains(touch.fingerId)) continue;
    // Further fingers are ignored: with three usable ones down, the first two in the input's order
    // count.
    if (current.size() < 2) current.push_back({touch.fingerId, touch.position});
  }
  // An id is kept until its touch is gone from the input, then dropped so the set does not grow.
  std::erase_if(fingersOnUi_, [&present](int id) { return !present.contains(id); });

  engine::Transform* target = target_.Get();
  // Checked only after the UI bookkeeping above, so a touch that began on the UI while the
  // controller was off is still ignored once it is turned on.
  if (!on_ || target == nullptr) {
    fingers_.clear();
    return;
  }
  // A change of fingers starts a new gesture from where they are, so the object never jumps.
  const bool sameFingers = current.size() == fingers_.size() &&
                           (current.empty() || (current[0].id == fingers_[0].id &&
                                                (current.size() == 1 || current[1].id == fingers_[1].id)));
  // The old positions are taken out before fingers_ is overwritten. The new ones are stored even
  // if the next line returns, which gives the following call its starting point.
  const std::vector<Finger> previous = std::move(fingers_);
  fingers_ = current;
  if (!sameFingers || current.empty()) return;

  engine::Camera* camera = camera_ ? camera_.Get() : GetEngine().MainCamera();
  if (current.size() == 1) {
    if (oneFingerDrag_ == OneFingerDragMode::Free)
      MoveInView(*target, camera, previous[0].position, current[0].position);
    return;
  }
  // The midpoint drives dragging and turning while the distance between the fingers drives
  // scaling, so a symmetric pinch scales without moving the object.
  const engine::Vector2 midBefore = (previous[0].position + previous[1].position) * 0.5f;
  const engine::Vector2 midNow = (current[0].position + current[1].position) * 0.5f;
  const engine::Vector2 move = midNow - midBefore;
  const auto& screen = GetEngine().GetScreen();

  if (twoFingerScale_) {
    const float before = glm::length(previous[0].position - previous[1].position);
    const float now = glm::length(current[0].position - current[1].position);
    // Fingers going from 100 to 150 pixels apart scale the object by 1.5. The ratios of successive
    // calls multiply, so the result follows the overall change in distance.
    if (before >= kMinPinchPixels && now >= kMinPinchPixels)
      target->SetLocalScale(target->LocalScale() * (now / before));
  }
  // The turn depends on the share of the screen crossed, not on pixels: half the width gives half
  // of rotateDegreesPerScreenWidth.
  if (twoFingerRotate_ && move.x != 0 && screen.Width() > 0) {
    // Turning against the move keeps the side facing the camera going the way the fingers go.
    const float degrees = -move.x / static_cast<float>(screen.Width()) * rotateDegreesPerScreenWidth;
    target->Rotate(engine::kUp, degrees, engine::Space::World);
  }
  if (twoFingerDrag_ == TwoFingerDragMode::Free) {
    MoveInView(*target, camera, midBefore, midNow);
  } else if (twoFingerDrag_ == TwoFingerDragMode::NearFar && move.y != 0) {
    MoveNearFar(*target, camera, move.y);
  }
}

// Projects both screen points into the world at the target's own depth and adds their difference
// to its position. Adding the difference, rather than jumping to the second point, keeps the
// object's offset from the finger.
void TouchGestureController::MoveInView(engine::Transform& target, engine::Camera* camera,
                                        engine::Vector2 from, engine::Vector2 to) {
  if (camera == nullptr || from == to) return;
  const engine::CameraProjection projection = camera->Projection();
  const float depth = engine::WorldToViewportPoint(projection, target.Position()).z;
  // Behind or at the camera there is no view plane to slide along.
  if (!(depth > projection.nearClip)) return;
  const engine::Vector3 a = engine::ScreenToWorldPoint(projection, {from, depth});
  const engine::Vector3 b = engine::ScreenToWorldPoint(projection, {to, depth});
  target.SetPosition(target.Position() + (b - a));
}

// Slides the target along the line from the camera through it, so its direction from the camera
// stays the same.
void TouchGestureController::MoveNearFar(engine::Transform& target, engine::Camera* camera, float pixelsUp) {
  const int height = GetEngine().GetScreen().Height();
  if (camera == nullptr || height <= 0) return;
  const engine::Vector3 eye = camera->GetTransform().Position();
  const engine::Vector3 offset = target.Position() - eye;
  if (glm::length(offset) <= 0) return;
  // Scaling the distance, rather than adding to it, never carries the object through the camera.
  const float factor = std::exp(pixelsUp / static_cast<float>(height) * nearFarPerScreenHeight);
  // With nearFarPerScreenHeight at 1, half a screen up multiplies the distance by about 1.65, and
  // the same move down divides it by that again, back to where it was.
  target.SetPosition(eye + offset * factor);
}

}  // namespace ui
