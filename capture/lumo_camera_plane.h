#pragma once
// The camera picture as a backdrop: puts each new picture of the camera image renderer on a unit quad, places
// the quad far along the camera's central view ray and scales it to cover the whole screen there.

#include "platform/ar/camera_image_renderer.h"
#include "platform/assets/material.h"
#include "platform/engine/camera.h"
#include "platform/engine/event.h"
#include "platform/engine/geometry.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/graphics/mesh_renderer.h"

class LumoCameraPlane : public engine::Script {
 public:
  engine::Ref<ar::CameraImageRenderer> renderer;
  engine::Ref<graphics::MeshRenderer> mesh;
  float distance = 500;
  engine::Ref<engine::Camera> targetCamera;
  engine::Plane dataPlane{engine::Vector3(0, 0, -1), 0.0f};

  // The handler of the renderer's frame update; the picture's size plays no part, it is stretched to the
  // screen.
  void OnTextureChange(engine::Ref<assets::Material> mat, engine::Vector2 size);
  // The world-space width and height of the screen on `dataPlane`, and a depth of 0.
  engine::Vector3 GetScreenInWorldScale() const;

  template <class V>
  void Fields(V& v) {
    v("renderer", renderer);
    v("mesh", mesh);
    v("targetCamera", targetCamera);
  }

 protected:
  void OnCreated() override;
  void OnBeforeFirstFrame() override;
  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

 private:
  void Subscribe();
  void Unsubscribe();

  bool started_ = false;
  engine::Ref<ar::CameraImageRenderer> subscribedTo_;
  engine::Connection subscription_;
};

// A unit quad "CameraPlane" under the camera's object, facing it, with a LumoCameraPlane showing the pictures
// of `renderer`, or of the first renderer found when the script is created.
engine::SceneObject& CreateCameraPlane(engine::Engine& engine, engine::Camera& camera,
                                       ar::CameraImageRenderer* renderer = nullptr);
