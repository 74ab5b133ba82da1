/*
 * Launches a copy of a template ball through the point of the screen that is tapped, and keeps a
 * status panel up to date. Each frame writes the panel first and then looks for a tap, so a new
 * ball is counted from the next frame on. A ball enters the list at the back and leaves it when a
 * later shot meets the cap or when its own timed task ends, both through DestroyBall.
 */
#include "tracking_demos/ball_game_ui_controller.h"

#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/ui_service.h"
#include "tracking_demos/demo_panel.h"
#include "tracking_demos/map_drag.h"

namespace SpatialMap_Dense_BallGame {

namespace {
constexpr float kShotForward = 15;
constexpr float kShotUp = 5;
}  // namespace

void UIController::OnCreated() {
  vioCamera = tracking_demos::FindUnderSession<ar::MotionTrackingCamera>(Session.Get());
  dense = tracking_demos::FindUnderSession<ar::DenseSpatialMapBuilder>(Session.Get());
}

void UIController::OnBeforeFirstFrame() {
  // Read once, before a switch changes it, so that TransparentMesh(false) can bring the builder's
  // own color back.
  if (dense) meshColor = dense->MeshColor();
}

void UIController::OnFrame() {
  WritePanel();
  Shoot();
}

void UIController::WritePanel() {
  if (!Status) return;
  Status->text = tracking_demos::JoinLines(
      GetEngine(),
      {tracking_demos::DeviceTypeLine(vioCamera.Get()), tracking_demos::TrackingStatusLine(Session.Get()),
       tracking_demos::DenseBlockCountLine(dense.Get()),
       "Ball Count: " + std::to_string(balls.size()) + "/" + std::to_string(MaxBallCount), "",
       "Gesture Instruction", "\tShoot Ball: Tap Screen"});
}

void UIController::Shoot() {
  engine::Engine& engine = GetEngine();
  const engine::Input& input = engine.GetInput();
  // A press without a touch does not shoot, and the count check also guards GetTouch(0) below.
  if (!input.GetMouseButtonDown(0) || input.TouchCount() < 1) return;
  const engine::Touch& touch = input.GetTouch(0);
  if (engine.Service<ui::UiService>().IsPointerOverUI(touch.fingerId)) return;
  engine::Camera* camera = engine.MainCamera();
  if (!camera) return;
  if (!Ball) {
    engine.GetLog().Error("Ball game: no ball template is set, so no ball is shot");
    return;
  }
  // Checked on the template before it is copied, so a refused shot leaves no stray object and the
  // copy's body can be used below.
  if (!Ball->GetComponent<physics::Rigidbody>()) {
    engine.GetLog().Error("Ball game: the ball template '" + Ball->Name() +
                          "' has no rigid body, so no ball is shot");
    return;
  }
  const engine::Ray ray = camera->ScreenPointToRay(touch.position);
  const engine::Transform& from = camera->GetTransform();
  engine::SceneObject& ball = engine.Instantiate(*Ball, from.Position(), from.Rotation());
  auto* body = ball.GetComponent<physics::Rigidbody>();
  body->velocity = engine::Vector3(0);
  // A ray direction of (0, 0, 1) gives a force of (0, 5, 15): mostly ahead, with a lift along the
  // world's up axis.
  body->AddForce(ray.direction * kShotForward + engine::Vector3(0, 1, 0) * kShotUp);
  // Evicting while the list is at or over the cap keeps it bounded for any cap, also zero or less.
  while (!balls.empty() && static_cast<long long>(balls.size()) >= MaxBallCount) DestroyBall(0);
  balls.emplace_back(&ball);
  StartTask(Kill(engine::Ref<engine::SceneObject>(&ball), BallLifetime));
}

void UIController::DestroyBall(std::size_t index) {
  // Copied first, because the erase ends the life of the entry or moves another into its place.
  const engine::Ref<engine::SceneObject> ball = balls[index];
  balls.erase(balls.begin() + static_cast<std::ptrdiff_t>(index));
  if (ball && !ball->DestroyRequested()) GetEngine().Destroy(*ball);
}

engine::Task UIController::Kill(engine::Ref<engine::SceneObject> ball, float lifetime) {
  co_await engine::WaitSeconds{lifetime};
  for (std::size_t i = 0; i < balls.size(); ++i) {
    // Searched by object and not by a remembered index, since evicting older balls during the wait
    // shifts the entries.
    if (balls[i].SameObject(ball)) {
      DestroyBall(i);
      co_return;
    }
  }
}

void UIController::RenderMesh(bool show) {
  if (dense) dense->SetRenderMesh(show);
}

void UIController::TransparentMesh(bool trans) {
  if (dense) dense->SetMeshColor(trans ? engine::Color{0, 0, 0, 0} : meshColor);
}

engine::OperationList UIController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("RenderMesh", &UIController::RenderMesh),
      engine::MakeOperation("TransparentMesh", &UIController::TransparentMesh)};
  return kOperations;
}

}  // namespace SpatialMap_Dense_BallGame
