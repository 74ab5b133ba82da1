#pragma once
// Moves, rotates and scales one object with one- and two-finger touch gestures while it is switched on.
// Touches that begin over a UI element are left to the UI.

#include <set>
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/engine/transform.h"

namespace ui {

class UiService;

enum class OneFingerDragMode {
  None,
  Free,  // moves the object in the view plane, keeping it under the finger
};

enum class TwoFingerDragMode {
  None,
  NearFar,  // a vertical move of both fingers pushes the object away (up) or pulls it closer (down)
  Free,     // the fingers' midpoint moves the object in the view plane
};

class TouchGestureController : public engine::Script {
 public:
  // Degrees about world up for a horizontal two-finger move across the whole screen width.
  float rotateDegreesPerScreenWidth = 180;
  // A two-finger move up the whole screen height multiplies the distance by e to this power.
  float nearFarPerScreenHeight = 2;

  TouchGestureController() = default;
  // A copy keeps its settings and starts switched off.
  TouchGestureController(const TouchGestureController& other)
      : Script(other),
        rotateDegreesPerScreenWidth(other.rotateDegreesPerScreenWidth),
        nearFarPerScreenHeight(other.nearFarPerScreenHeight) {}

  // Stops any gesture in progress and starts from the no-touch state. Without a camera the engine's main
  // camera at the time of each move is used.
  void TurnOn(engine::Transform* target, engine::Camera* camera, OneFingerDragMode oneFingerDrag,
              TwoFingerDragMode twoFingerDrag, bool twoFingerScale, bool twoFingerRotate);
  void TurnOff();

  bool IsOn() const { return on_; }
  engine::Transform* Target() const { return target_.Get(); }
  engine::Camera* ControlCamera() const { return camera_.Get(); }
  OneFingerDragMode OneFingerDrag() const { return oneFingerDrag_; }
  TwoFingerDragMode TwoFingerDrag() const { return twoFingerDrag_; }
  bool TwoFingerScale() const { return twoFingerScale_; }
  bool TwoFingerRotate() const { return twoFingerRotate_; }
  // Fingers of the gesture in progress, none while no gesture runs.
  int ActiveFingerCount() const { return static_cast<int>(fingers_.size()); }

  // Run by the UI service at the pointer step of every frame.
  void ProcessTouches(UiService& ui);

  template <class V>
  void Fields(V& v) {
    v("target", engine::State(target_));
    v("camera", engine::State(camera_));
  }

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  struct Finger {
    int id;
    engine::Vector2 position;
  };

  void MoveInView(engine::Transform& target, engine::Camera* camera, engine::Vector2 from,
                  engine::Vector2 to);
  void MoveNearFar(engine::Transform& target, engine::Camera* camera, float pixelsUp);

  engine::Ref<engine::Transform> target_;
  engine::Ref<engine::Camera> camera_;
  OneFingerDragMode oneFingerDrag_ = OneFingerDragMode::None;
  TwoFingerDragMode twoFingerDrag_ = TwoFingerDragMode::None;
  bool twoFingerScale_ = false;
  bool twoFingerRotate_ = false;
  bool on_ = false;
  std::vector<Finger> fingers_;
  std::set<int> fingersOnUi_;
};

}  // namespace ui
