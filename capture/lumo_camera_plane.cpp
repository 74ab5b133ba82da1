#include "capture/lumo_camera_plane.h"

#include <cmath>

#include "platform/ar/render_camera.h"
#include "platform/engine/engine.h"
#include "platform/graphics/primitives.h"

void LumoCameraPlane::OnCreated() {
  if (!mesh) mesh = GetComponent<graphics::MeshRenderer>();
  if (!renderer) renderer = GetEngine().FindObjectOfType<ar::CameraImageRenderer>();
}

void LumoCameraPlane::OnBeforeFirstFrame() {
  // A scene's objects become active one after another; one whose renderer was not active yet when this script
  // was created finds it now.
  if (!renderer) renderer = GetEngine().FindObjectOfType<ar::CameraImageRenderer>();
  if (!mesh || !renderer) {
    SetEnabled(false);
    return;
  }
  started_ = true;
  if (auto* renderCamera = renderer->GetComponent<ar::RenderCamera>())
    targetCamera = renderCamera->targetCamera;
  Subscribe();
}

void LumoCameraPlane::OnEnabled() {
  // Before the first frame the subscription waits for the start, which checks the parts first.
  if (started_) Subscribe();
}

void LumoCameraPlane::OnDisabled() {
  Unsubscribe();
}

void LumoCameraPlane::OnDestroyed() {
  Unsubscribe();
}

void LumoCameraPlane::Subscribe() {
  if (subscribedTo_ || !renderer) return;
  subscribedTo_ = renderer;
  subscription_ = renderer->FrameUpdate.Connect(
      [this](engine::Ref<assets::Material> mat, engine::Vector2 size) { OnTextureChange(mat, size); });
}

void LumoCameraPlane::Unsubscribe() {
  subscription_.Disconnect();
  subscribedTo_ = nullptr;
}

void LumoCameraPlane::OnTextureChange(engine::Ref<assets::Material> mat, engine::Vector2) {
  engine::Camera* camera = targetCamera.Get();
  graphics::MeshRenderer* quad = mesh.Get();
  if (!camera || !renderer || !quad) return;
  quad->material = mat;

  const engine::Screen& screen = GetEngine().GetScreen();
  const engine::Ray centre = camera->ScreenPointToRay(
      engine::Vector2(static_cast<float>(screen.Width()) * 0.5f, static_cast<float>(screen.Height()) * 0.5f));
  const engine::Vector3 point = centre.GetPoint(distance);

  engine::Transform& transform = quad->Owner().GetTransform();
  const engine::Vector3 towardsCamera = camera->GetTransform().Position() - transform.Position();
  const float length = glm::length(towardsCamera);
  // A quad that sits at the camera has no direction towards it; it then faces back along the central ray.
  const engine::Vector3 normal =
      length > 1e-6f && std::isfinite(length) ? towardsCamera / length : -centre.direction;
  dataPlane = engine::Plane(normal, point);

  transform.SetLocalScale(GetScreenInWorldScale());
  transform.SetPosition(point);
}

engine::Vector3 LumoCameraPlane::GetScreenInWorldScale() const {
  const engine::Camera* camera = targetCamera.Get();
  if (!camera) return engine::Vector3(0);
  const engine::Screen& screen = GetEngine().GetScreen();
  const auto width = static_cast<float>(screen.Width());
  const auto height = static_cast<float>(screen.Height());
  auto onPlane = [&](engine::Vector2 pixels) {
    const engine::Ray ray = camera->ScreenPointToRay(pixels);
    float enter = 0;
    dataPlane.Raycast(ray, enter);  // a miss gives the ray's start or a point behind it
    return ray.GetPoint(enter);
  };
  const engine::Vector3 c0 = onPlane({0, 0});
  const engine::Vector3 c1 = onPlane({width, 0});
  const engine::Vector3 c2 = onPlane({0, height});
  return {glm::distance(c1, c0), glm::distance(c2, c0), 0};
}

engine::SceneObject& CreateCameraPlane(engine::Engine& engine, engine::Camera& camera,
                                       ar::CameraImageRenderer* renderer) {
  engine::SceneObject& quad = graphics::CreatePrimitiveQuad(engine, "CameraPlane", &camera.GetTransform());
  quad.AddComponentWith<LumoCameraPlane>([&](LumoCameraPlane& p) { p.renderer = renderer; });
  return quad;
}
