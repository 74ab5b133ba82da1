// The dense map builder on the device simulator: mesh blocks appear as surfaces come into view and carry
// colliders that physics ray casts hit.

#include <gtest/gtest.h>

#include "platform/ar/ar_session.h"
#include "platform/ar/dense_spatial_map_builder.h"
#include "platform/ar/sim/dense_mesh_simulator.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/camera.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/physics_world.h"
#include "tests/support/engine_fixture.h"

namespace {

// Steps a simulated session whose camera looks down at a floor, then inspects the blocks the map
// builder holds and casts a physics ray through the view centre. The constructor sets up
// simulator, camera, session, builder and floor without stepping a frame, so each test decides
// what happens before the first block can appear. Turning the camera by half a turn brings other
// floor into view, which shows how blocks meshed earlier and later behave together.
class DenseMeshTest : public armod::testing::EngineTest {
 protected:
  DenseMeshTest()
      : sim_(ar::sim::DeviceSimulator::Install(Engine())),
        mesher_(ar::sim::DenseMeshSimulator::Install(Engine(), sim_)) {
    auto& sessionObject = Engine().CreateObject("Session");
    auto& cameraObject = Engine().CreateObject("Camera", &sessionObject.GetTransform());
    cameraObject.SetTag("MainCamera");
    camera_ = cameraObject.AddComponent<engine::Camera>();
    sessionObject.AddComponentWith<ar::ArSession>([&](ar::ArSession& s) { s.camera = camera_; });
    builder_ = sessionObject.AddComponent<ar::DenseSpatialMapBuilder>();
    // Looking 45 degrees down at a 4 m floor 1 m below the camera.
    sim_.SetCameraPose({engine::Vector3(0), glm::angleAxis(glm::radians(45.0f), engine::Vector3(1, 0, 0))});
    mesher_.AddFloor(-1, 4);
  }

  // Viewport coordinates run from 0 to 1, so {0.5, 0.5} is the view centre. The result is empty
  // when the ray meets no collider.
  std::optional<physics::RaycastHit> CastThroughCentre() {
    return physics::Raycast(Engine(), camera_->ViewportPointToRay({0.5f, 0.5f}));
  }

  // Has to be declared before mesher_: members are initialised in declaration order, and
  // installing the mesh simulator takes this reference.
  ar::sim::DeviceSimulator& sim_;
  ar::sim::DenseMeshSimulator& mesher_;
  engine::Camera* camera_;
  ar::DenseSpatialMapBuilder* builder_;
};

TEST_F(DenseMeshTest, BlocksAppearAsTheFloorComesIntoViewAndRayCastsHitThem) {
  EXPECT_TRUE(builder_->MeshBlocks().empty());
  StepFrames(2);
  const std::size_t seen = builder_->MeshBlocks().size();
  ASSERT_GT(seen, 0u);
  EXPECT_LT(seen, 64u) << "only the part of the floor in view is meshed";

  const auto hit = CastThroughCentre();
  ASSERT_TRUE(hit.has_value());
  // The centre ray drops 45 degrees from the origin, so by the floor at y = -1 it has also gone 1
  // m forward, to z = 1.
  EXPECT_NEAR(hit->point.y, -1, 1e-3);
  EXPECT_NEAR(hit->point.z, 1, 1e-3);
  ASSERT_TRUE(hit->object);
  EXPECT_NE(hit->object->GetComponent<ar::DenseMeshBlock>(), nullptr);

  // Looking the other way meshes more of the floor; nothing meshed goes away.
  sim_.SetCameraPose({engine::Vector3(0), glm::angleAxis(glm::radians(180.0f), engine::Vector3(0, 1, 0)) *
                                              glm::angleAxis(glm::radians(45.0f), engine::Vector3(1, 0, 0))});
  StepFrames(2);
  // Strictly more: a count that only equalled the first would fit old blocks being dropped as new
  // ones came.
  EXPECT_GT(builder_->MeshBlocks().size(), seen);
}

TEST_F(DenseMeshTest, NothingIsMeshedWhileNotTracking) {
  // Set before the first frame, so no block is left over from a tracked one.
  sim_.SetWorldTrackingStatus(ar::TrackingStatus::NotTracking);
  StepFrames(3);
  EXPECT_TRUE(builder_->MeshBlocks().empty());
  EXPECT_FALSE(CastThroughCentre().has_value());
}

TEST_F(DenseMeshTest, ColourAndRenderSwitchReachTheBlocksAndKeepTheColliders) {
  StepFrames(2);
  ASSERT_FALSE(builder_->MeshBlocks().empty());
  builder_->SetMeshColor({0, 0, 0, 0});
  builder_->SetRenderMesh(false);
  for (ar::DenseMeshBlock* block : builder_->MeshBlocks()) {
    // The block and its renderer are components of the same object, reached through Owner().
    auto* renderer = block->Owner().GetComponent<graphics::MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->Enabled());
    ASSERT_TRUE(renderer->material);
    EXPECT_EQ(renderer->material->color, (engine::Color{0, 0, 0, 0}));
  }
  EXPECT_TRUE(CastThroughCentre().has_value()) << "a hidden mesh still collides";
  // Blocks meshed later follow the switch too.
  sim_.SetCameraPose({engine::Vector3(0), glm::angleAxis(glm::radians(180.0f), engine::Vector3(0, 1, 0)) *
                                              glm::angleAxis(glm::radians(45.0f), engine::Vector3(1, 0, 0))});
  StepFrames(2);
  // Goes over the blocks from before the turn as well as the new ones.
  for (ar::DenseMeshBlock* block : builder_->MeshBlocks()) {
    EXPECT_FALSE(block->Owner().GetComponent<graphics::MeshRenderer>()->Enabled());
  }
  builder_->SetRenderMesh(true);
  EXPECT_TRUE(builder_->RenderMesh());
  // Switching rendering back on must leave the colour set earlier as it was.
  EXPECT_EQ(builder_->MeshColor(), (engine::Color{0, 0, 0, 0}));
}

}  // namespace
