// The ball game: shooting, the cap and the lifetimes, the mesh switches, balls against the dense mesh,
// and a scene whose ball template is missing or broken.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/ar/dense_spatial_map_builder.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "tests/tracking_demos/demo_fixture.h"
#include "tracking_demos/ball_game_ui_controller.h"

namespace tracking_demos::testing {
namespace {

using SpatialMap_Dense_BallGame::UIController;

class BallGameTest : public DemoTest {
 protected:
  static constexpr float kFloor = -1;
  static constexpr float kRadius = 0.05f;

  // Loads the game over a floor, looking down at it until the part in front is meshed, then level.
  void LoadOverFloor(float size = 12) {
    Mesher().SetMeshRange(size);
    Mesher().SetBlockSize(1);
    Mesher().AddFloor(kFloor, size);
    Load("SpatialMap_Dense_BallGame");
    for (float pitch : {60.0f, 40.0f, 20.0f, 0.0f}) Look({pitch, 0, 0});
  }
  void Look(engine::Vector3 eulerDegrees) {
    Sim().SetCameraPose(ar::Pose{engine::Vector3(0), engine::EulerToQuaternion(eulerDegrees)});
    StepFrames(2);
  }
  UIController& Game() { return Controller<UIController>(); }
  // Balls alive in the scene, whether or not the game still lists them.
  std::vector<physics::Rigidbody*> LiveBalls() {
    std::vector<physics::Rigidbody*> live;
    for (auto* body : Engine().FindObjectsOfType<physics::Rigidbody>()) {
      if (body->Owner().Name() == "Ball(Clone)" && !body->Owner().DestroyRequested()) live.push_back(body);
    }
    return live;
  }
  void Shoot(int times = 1) {
    for (int i = 0; i < times; ++i) Tap(ScreenCentre());
  }
  // Over a block of the dense mesh: a ball there must never sink through it.
  bool OverMesh(engine::Vector3 at) {
    for (ar::DenseMeshBlock* block : Engine().FindObjectOfType<ar::DenseSpatialMapBuilder>()->MeshBlocks()) {
      const assets::Bounds bounds = block->Mesh()->GetBounds();
      if (at.x >= bounds.min.x && at.x <= bounds.max.x && at.z >= bounds.min.z && at.z <= bounds.max.z)
        return true;
    }
    return false;
  }
  void StepSeconds(float seconds) { StepFrames(static_cast<int>(seconds * 64)); }
};

TEST_F(BallGameTest, ATapShootsABallFromTheCameraAtAboutSixMetresASecond) {
  LoadOverFloor();
  Shoot();
  ASSERT_EQ(LiveBalls().size(), 1u);
  physics::Rigidbody& ball = *LiveBalls().front();
  EXPECT_NEAR(glm::length(ball.velocity), 6.3f, 0.4f);
  EXPECT_GT(ball.velocity.z, 5.5f);
  EXPECT_TRUE(ball.continuousCollision);
  EXPECT_FLOAT_EQ(ball.mass, 0.05f);
  EXPECT_NE(Panel().find("Ball Count: 1/30"), std::string::npos);
  // It comes to rest on the mesh.
  StepSeconds(1);
  EXPECT_NEAR(ball.GetTransform().Position().y, kFloor + kRadius, 0.015f);
}

// A ball flies along the ray through the tap, lifted by the up part: a tap off the centre sends it
// sideways, not along the camera's forward.
TEST_F(BallGameTest, ABallFliesAlongTheRayThroughTheTapPlusTheUpPart) {
  LoadOverFloor();
  const float width = static_cast<float>(Engine().GetScreen().Width());
  const float height = static_cast<float>(Engine().GetScreen().Height());
  for (const float x : {0.5f, 0.1f, 0.9f}) {
    SCOPED_TRACE(x);
    const engine::Vector2 at{x * width, 0.5f * height};
    const engine::Vector3 ray = Engine().MainCamera()->ScreenPointToRay(at).direction;
    const std::size_t before = LiveBalls().size();
    Tap(at);
    ASSERT_EQ(LiveBalls().size(), before + 1);
    const engine::Vector3 v = LiveBalls().back()->velocity;
    // Gravity bends only the height, so across the ground the ball goes where the ray goes.
    const engine::Vector2 across = glm::normalize(engine::Vector2(v.x, v.z));
    const engine::Vector2 expected = glm::normalize(engine::Vector2(ray.x, ray.z));
    EXPECT_NEAR(across.x, expected.x, 1e-3f);
    EXPECT_NEAR(across.y, expected.y, 1e-3f);
    EXPECT_GT(v.y / glm::length(engine::Vector2(v.x, v.z)),
              ray.y / glm::length(engine::Vector2(ray.x, ray.z)))
        << "it rises above the ray";
  }
}

// The colour that the transparent switch gives back is the one the mesh had before the first frame, not
// one set later.
TEST_F(BallGameTest, TheTransparentSwitchGivesBackTheColourOfTheStart) {
  LoadOverFloor();
  ar::DenseSpatialMapBuilder& dense = *Engine().FindObjectOfType<ar::DenseSpatialMapBuilder>();
  const engine::Color start = dense.MeshColor();
  dense.SetMeshColor({0, 1, 0, 1});
  Game().TransparentMesh(true);
  dense.SetMeshColor({1, 0, 0, 1});
  Game().TransparentMesh(false);
  EXPECT_EQ(dense.MeshColor(), start);
}

TEST_F(BallGameTest, TheThirtyFirstBallEvictsTheOldestAndLifetimesEmptyTheList) {
  LoadOverFloor();
  Shoot();
  const engine::Ref<engine::SceneObject> first = Game().balls.front();
  Shoot(29);
  EXPECT_NE(Panel().find("Ball Count: 30/30"), std::string::npos);
  EXPECT_TRUE(first);
  Shoot();
  StepFrames();
  EXPECT_FALSE(first);
  EXPECT_EQ(Game().balls.size(), 30u);
  EXPECT_EQ(LiveBalls().size(), 30u);
  EXPECT_NE(Panel().find("Ball Count: 30/30"), std::string::npos);

  StepSeconds(15);
  EXPECT_TRUE(Game().balls.empty());
  EXPECT_TRUE(LiveBalls().empty());
  EXPECT_NE(Panel().find("Ball Count: 0/30"), std::string::npos);
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
}

TEST_F(BallGameTest, TheCapHoldsForAnyCount) {
  struct Case {
    int cap;
    std::size_t alive;
  };
  for (const Case c : {Case{2, 2}, Case{1, 1}, Case{0, 1}, Case{-3, 1}}) {
    LoadOverFloor();
    Game().MaxBallCount = c.cap;
    Shoot(4);
    StepFrames();
    EXPECT_EQ(Game().balls.size(), c.alive) << "cap " << c.cap;
    EXPECT_EQ(LiveBalls().size(), c.alive) << "cap " << c.cap;
    EXPECT_NE(Panel().find("Ball Count: " + std::to_string(c.alive) + "/" + std::to_string(c.cap)),
              std::string::npos);
  }
}

TEST_F(BallGameTest, ABallDestroyedElsewhereStillLeavesTheListWithoutAnError) {
  LoadOverFloor();
  Game().BallLifetime = 1;
  Shoot();
  Engine().Destroy(*Game().balls.front());
  StepFrames();
  EXPECT_EQ(Game().balls.size(), 1u);  // the entry stays until its lifetime ends
  StepSeconds(1);
  EXPECT_TRUE(Game().balls.empty());

  Game().MaxBallCount = 1;
  Game().BallLifetime = 15;
  Shoot();
  Engine().Destroy(*Game().balls.front());
  Shoot();  // evicts the destroyed one
  StepFrames();
  EXPECT_EQ(Game().balls.size(), 1u);
  EXPECT_EQ(LiveBalls().size(), 1u);
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
}

TEST_F(BallGameTest, TheSwitchesShootNothingAndSetTheMesh) {
  LoadOverFloor();
  ar::DenseSpatialMapBuilder& dense = *Engine().FindObjectOfType<ar::DenseSpatialMapBuilder>();
  const engine::Color start = dense.MeshColor();
  EXPECT_TRUE(dense.RenderMesh());

  Press("RenderMeshToggle");
  EXPECT_FALSE(dense.RenderMesh());
  Press("RenderMeshToggle");
  EXPECT_TRUE(dense.RenderMesh());

  Press("TransparentMeshToggle");
  EXPECT_EQ(dense.MeshColor(), (engine::Color{0, 0, 0, 0}));
  dense.SetMeshColor({1, 0, 0, 1});  // someone else recolours it; switching back restores the first colour
  Press("TransparentMeshToggle");
  EXPECT_EQ(dense.MeshColor(), start);

  Press("Back");
  EXPECT_TRUE(LiveBalls().empty());
}

TEST_F(BallGameTest, BallsStopOnTheDenseFloorAtEverySpeedAndHeight) {
  LoadOverFloor();
  UIController& game = Game();
  struct Case {
    float height;  // above the floor
    engine::Vector3 velocity;
  };
  std::vector<Case> cases;
  for (float speed : {2.0f, 5.0f, 7.0f, 8.0f, 9.0f, 12.0f, 18.0f, 25.0f}) {
    for (float height : {0.2f, 1.0f, 2.5f}) {
      cases.push_back({height, {0, -speed, 0}});                                     // dropped
      cases.push_back({height, glm::normalize(engine::Vector3(0, -1, 1)) * speed});  // shot down ahead
    }
  }
  std::vector<engine::Ref<engine::SceneObject>> balls;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Side by side over the meshed part of the floor, apart enough not to meet.
    const engine::Vector3 at(-1.2f + 0.2f * static_cast<float>(i % 13), kFloor + cases[i].height,
                             2.5f + 0.5f * static_cast<float>(i / 13) - (cases[i].velocity.z > 0 ? 0.4f : 0));
    ASSERT_TRUE(OverMesh(at)) << "ball " << i;
    engine::SceneObject& ball = Engine().Instantiate(*game.Ball, at, engine::Quaternion(1, 0, 0, 0));
    ball.GetComponent<physics::Rigidbody>()->velocity = cases[i].velocity;
    balls.emplace_back(&ball);
  }
  // A ball may dent the mesh on impact, but its centre never sinks below it until the ball has left the
  // meshed part, and where it ends over the mesh it rests on it.
  std::vector<float> lowest(cases.size(), 100);
  std::vector<bool> left(cases.size(), false);
  for (int frame = 0; frame < 96; ++frame) {
    StepFrames();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const engine::Vector3 at = balls[i]->GetTransform().Position();
      left[i] = left[i] || !OverMesh(at);
      if (!left[i]) lowest[i] = std::min(lowest[i], at.y);
    }
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const engine::Vector3 end = balls[i]->GetTransform().Position();
    if (!left[i]) {
      EXPECT_GT(end.y, kFloor + kRadius - 0.01f) << "ball " << i;
    }
    EXPECT_GT(lowest[i], kFloor) << "from " << cases[i].height << " m at " << glm::length(cases[i].velocity)
                                 << " m/s" << (cases[i].velocity.z > 0 ? " shot" : " dropped");
  }
}

TEST_F(BallGameTest, ShotBallsStayOnTheDenseFloor) {
  LoadOverFloor();
  for (float pitch : {0.0f, 20.0f, 40.0f, 60.0f, 80.0f}) {
    Look({pitch, 0, 0});
    Shoot(6);
    StepSeconds(1);
    for (physics::Rigidbody* ball : LiveBalls()) {
      const engine::Vector3 at = ball->GetTransform().Position();
      if (OverMesh(at)) {
        EXPECT_GT(at.y, kFloor + kRadius - 0.01f) << "shot at " << pitch << " degrees down";
      }
    }
  }
}

TEST_F(BallGameTest, ABallOverUnmeshedGroundFallsUntilItsLifetimeEnds) {
  LoadOverFloor(2);  // a small patch below the camera: the shot lands beyond it
  Game().BallLifetime = 3;
  Shoot();
  const engine::Ref<engine::SceneObject> ball = Game().balls.front();
  StepSeconds(2.9f);
  ASSERT_TRUE(ball);
  EXPECT_LT(ball->GetTransform().Position().y, -20.0f);
  StepSeconds(0.2f);
  EXPECT_FALSE(ball);
  EXPECT_TRUE(Game().balls.empty());
}

TEST_F(BallGameTest, AMissingOrBodilessBallTemplateWritesAnErrorAndShootsNothing) {
  LoadOverFloor();
  Game().Ball = nullptr;
  Shoot();
  EXPECT_TRUE(LiveBalls().empty());
  auto errors = LoggedTexts(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no ball template"), std::string::npos) << errors[0];

  ClearLogged();
  std::unique_ptr<engine::SceneObject> plain = Engine().CreateTemplate("Pebble");
  plain->AddComponent<physics::SphereCollider>();
  Game().Ball = plain.get();
  Shoot();
  EXPECT_EQ(Engine().Find("Pebble(Clone)"), nullptr);
  errors = LoggedTexts(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Pebble' has no rigid body"), std::string::npos) << errors[0];
  EXPECT_TRUE(Game().balls.empty());
}

}  // namespace
}  // namespace tracking_demos::testing
