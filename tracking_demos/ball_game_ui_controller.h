#pragma once
// The dense ball game: the dense map builder meshes the room and each tap shoots a ball from the camera
// into it. Balls are capped in number and each lives for a set time; switches show the mesh and make it
// transparent.

#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/dense_spatial_map_builder.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/engine/color.h"
#include "platform/engine/operation.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/engine/task.h"
#include "platform/ui/text.h"

namespace SpatialMap_Dense_BallGame {

class UIController : public engine::Script {
 public:
  engine::Ref<ui::Text> Status;
  engine::Ref<ar::ArSession> Session;
  // The template of a ball; it must carry a rigid body.
  engine::Ref<engine::SceneObject> Ball;
  int MaxBallCount = 30;
  float BallLifetime = 15;
  engine::Color meshColor;
  engine::Ref<ar::MotionTrackingCamera> vioCamera;
  engine::Ref<ar::DenseSpatialMapBuilder> dense;
  // Oldest first.
  std::vector<engine::Ref<engine::SceneObject>> balls;

  void RenderMesh(bool show);
  void TransparentMesh(bool trans);
  engine::Task Kill(engine::Ref<engine::SceneObject> ball, float lifetime);

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Status", Status);
    v("Session", Session);
    v("Ball", Ball);
    v("vioCamera", vioCamera);
    v("dense", dense);
    v("balls", engine::State(balls));
  }

 protected:
  void OnCreated() override;
  void OnBeforeFirstFrame() override;
  void OnFrame() override;

 private:
  void WritePanel();
  void Shoot();
  // Removes the entry, then destroys the ball unless something else already did.
  void DestroyBall(std::size_t index);
};

}  // namespace SpatialMap_Dense_BallGame
