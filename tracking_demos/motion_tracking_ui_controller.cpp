#include "tracking_demos/motion_tracking_ui_controller.h"

#include <stdexcept>

#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics_world.h"
#include "tracking_demos/demo_panel.h"

namespace MotionTracking {

namespace {
// The plane is looked for a third of the way up the view, where a floor in front of the user shows.
constexpr engine::Vector2 kPlaneViewPoint{0.5f, 0.333f};
}  // namespace

void UIController::OnCreated() {
  vioCamera = tracking_demos::FindUnderSession<ar::MotionTrackingCamera>(Session.Get());
  if (!vioCamera) return;
  // The gestures wait for this signal because OwnTracker reads the device's type and answers false
  // while there is no device.
  vioCamera->DeviceCreated.Connect(*this, [this] { OnDeviceCreated(); });
}

void UIController::OnDeviceCreated() {
  // Without the demo's own tracker there is no plane to unlock; the button goes whether or not the
  // gestures can be turned on.
  if (!OwnTracker() && UnlockPlaneButton) UnlockPlaneButton->Owner().SetActive(false);
  if (!TouchControl) return;
  engine::Camera* camera = Session ? Session->camera.Get() : nullptr;
  engine::Transform* model = &TouchControl->GetTransform();
  if (OwnTracker()) {
    // One-finger moves are the demo's own: onto the detected plane.
    TouchControl->TurnOn(model, camera, ui::OneFingerDragMode::None, ui::TwoFingerDragMode::None, true, true);
  } else {
    TouchControl->TurnOn(model, camera, ui::OneFingerDragMode::Free, ui::TwoFingerDragMode::NearFar, true,
                         true);
  }
}

// False means either another type of device or none yet; WritePanel tests for a missing device
// first to tell the two apart.
bool UIController::OwnTracker() const {
  return vioCamera && vioCamera->Device() &&
         vioCamera->Device()->type == ar::MotionTrackingDeviceType::MotionTracker;
}

void UIController::OnFrame() {
  WritePanel();
  if (!OwnTracker()) return;
  // A locked plane is left alone even when it goes out of view, so the model does not lose the
  // surface it was put on.
  if (!PlaneLocked()) KeepPlane();
  PlaceByTouch();
}

void UIController::WritePanel() {
  if (!Status) return;
  std::vector<std::string> lines{tracking_demos::DeviceTypeLine(vioCamera.Get()),
                                 tracking_demos::TrackingStatusLine(Session.Get()),
                                 tracking_demos::CenterModeLine(Session.Get()), ""};
  // Without a device the text ends with the line break after the center mode's line.
  if (!vioCamera || !vioCamera->Device()) {
  } else if (OwnTracker()) {
    lines.insert(lines.end(), {"Gesture Instruction", "\tMove on Detected Plane: One Finger Move",
                               "\tRotate: Two Finger Horizontal Move", "\tScale: Two Finger Pinch"});
  } else {
    lines.insert(lines.end(), {"Gesture Instruction", "\tMove in View: One Finger Move",
                               "\tMove Near/Far: Two Finger Vertical Move",
                               "\tRotate: Two Finger Horizontal Move", "\tScale: Two Finger Pinch"});
  }
  Status->text = tracking_demos::JoinLines(GetEngine(), lines);
}

void UIController::KeepPlane() {
  engine::Camera* mainCamera = GetEngine().MainCamera();
  if (!Plane || !mainCamera || !vioCamera) return;
  // Depth is not tested, but a plane in the camera's own plane (where it starts, at the camera) has no
  // view point at all and counts as out of view.
  bool inView = false;
  try {
    const engine::Vector3 view = mainCamera->WorldToViewportPoint(Plane->GetTransform().Position());
    inView = view.x >= 0 && view.x <= 1 && view.y >= 0 && view.y <= 1;
  } catch (const std::domain_error&) {
  }
  if (Plane->ActiveInHierarchy() && inView) return;
  const std::vector<engine::Vector3> hits = vioCamera->HitTestAgainstHorizontalPlane(kPlaneViewPoint);
  if (hits.empty()) return;
  const engine::Vector3 hit = hits.front();
  Plane->SetActive(true);
  Plane->GetTransform().SetPosition(hit);
  const engine::Transform* cameraRoot =
      Session && Session->cameraRoot ? &Session->cameraRoot->GetTransform() : &mainCamera->GetTransform();
  const float d = glm::distance(cameraRoot->Position(), hit);
  Plane->GetTransform().SetLocalScale(engine::Vector3(d, d, d));
}

void UIController::PlaceByTouch() {
  engine::Engine& engine = GetEngine();
  const engine::Touch* touch = tracking_demos::SingleTouchOffUi(engine);
  if (!touch) return;
  if (touch->phase != engine::TouchPhase::Moved && touch->phase != engine::TouchPhase::Stationary) return;
  engine::Camera* mainCamera = engine.MainCamera();
  if (!mainCamera) return;
  const auto hit = physics::Raycast(engine, mainCamera->ScreenPointToRay(touch->position),
                                    physics::kUnlimited, physics::kAllLayers);
  if (!hit) return;
  if (TouchControl) TouchControl->GetTransform().SetPosition(hit->point);
  if (UnlockPlaneButton) UnlockPlaneButton->SetInteractable(true);
}

void UIController::SwitchCenterMode() {
  tracking_demos::SwitchCameraOrWorldRoot(Session.Get());
}

void UIController::UnlockPlane() {
  // The plane does not jump on unlocking; KeepPlane moves it only once it is hidden or out of
  // view.
  if (UnlockPlaneButton) UnlockPlaneButton->SetInteractable(false);
}

engine::OperationList UIController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("SwitchCenterMode", &UIController::SwitchCenterMode),
      engine::MakeOperation("UnlockPlane", &UIController::UnlockPlane)};
  return kOperations;
}

}  // namespace MotionTracking
