// Cameras in a scene: main camera choice, aspect from the screen, rays and projection through the transform.

#include "platform/engine/camera.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/vector_near.h"

namespace {

using armod::testing::ExpectVectorNear;

// Takes the actual value first, the reverse of ExpectVectorNear, so the arguments are swapped
// here.
void ExpectNear(engine::Vector3 actual, engine::Vector3 expected) {
  ExpectVectorNear(expected, actual);
}

class CameraTest : public armod::testing::EngineTest {};

// Covers both ways a camera drops out: disabling the component moves the choice to the next tagged
// camera, and deactivating the object leaves none. An untagged camera is never a fallback.
TEST_F(CameraTest, MainCameraIsTheFirstEnabledCameraTaggedMainCamera) {
  auto& untagged = Engine().CreateObject("plain");
  untagged.AddComponent<engine::Camera>();
  EXPECT_EQ(Engine().MainCamera(), nullptr);
  auto& first = Engine().CreateObject("first");
  first.SetTag("MainCamera");
  auto* firstCamera = first.AddComponent<engine::Camera>();
  auto& second = Engine().CreateObject("second");
  second.SetTag("MainCamera");
  auto* secondCamera = second.AddComponent<engine::Camera>();
  EXPECT_EQ(Engine().MainCamera(), firstCamera);
  firstCamera->SetEnabled(false);
  EXPECT_EQ(Engine().MainCamera(), secondCamera);
  second.SetActive(false);
  EXPECT_EQ(Engine().MainCamera(), nullptr);
}

TEST_F(CameraTest, AspectFollowsTheScreenFromTheNextFrame) {
  auto* camera = Engine().CreateObject("cam").AddComponent<engine::Camera>();
  // The starting screen is portrait, giving 0.5625; 800 by 400 later gives 2.
  EXPECT_FLOAT_EQ(camera->Aspect(), 1080.0f / 1920.0f);
  Engine().GetScreen().SetSize(800, 400);
  EXPECT_FLOAT_EQ(camera->Aspect(), 1080.0f / 1920.0f) << "a new size is seen by the next frame";
  StepFrames();
  EXPECT_FLOAT_EQ(camera->Aspect(), 2.0f);
}

TEST_F(CameraTest, RaysAndProjectionFollowTheCamerasTransform) {
  Engine().GetScreen().SetSize(200, 100);
  // The new size reaches cameras through a frame, so it is stepped before the rays are computed
  // for aspect 2.
  StepFrames();
  auto& object = Engine().CreateObject("cam");
  auto* camera = object.AddComponent<engine::Camera>();
  // The angle is vertical: at depth d the view reaches d up and, with aspect 2, 2d sideways.
  camera->fieldOfView = 90;
  object.GetTransform().SetPosition({0, 1, 0});
  object.GetTransform().SetEulerAngles({0, 90, 0});  // looks along +X

  const engine::Ray centre = camera->ScreenPointToRay(engine::Vector2(100, 50));
  ExpectNear(centre.direction, {1, 0, 0});
  // The ray starts 0.3 ahead of the camera along its view direction, not at the camera's position.
  ExpectNear(centre.origin, {0.3f, 1, 0});

  // The top edge of the view is 45 degrees up; the right edge is at atan(2) sideways (aspect 2).
  const engine::Ray top = camera->ViewportPointToRay(engine::Vector2(0.5f, 1.0f));
  ExpectNear(top.direction, glm::normalize(engine::Vector3(1, 1, 0)));
  const engine::Ray right = camera->ViewportPointToRay(engine::Vector2(1.0f, 0.5f));
  // Facing +X puts the camera's right along -Z, so one unit ahead goes with two units of -Z.
  ExpectNear(right.direction, glm::normalize(engine::Vector3(1, 0, -2)));

  // The third component is depth along the view direction, here 10 units ahead.
  ExpectNear(camera->WorldToViewportPoint({10, 1, 0}), {0.5f, 0.5f, 10});
  // Four ahead and four above the camera lies exactly on the top edge, so y is 1.
  ExpectNear(camera->WorldToViewportPoint({4, 5, 0}), {0.5f, 1.0f, 4});

  // The ray through a pixel meets the floor where hand geometry says it does.
  const engine::Plane floor(engine::Vector3(0, 1, 0), engine::Vector3(0, 0, 0));
  // The bottom edge points 45 degrees down, so from height 1 it reaches the floor at x = 1,
  // wherever along that line the ray starts.
  const engine::Ray down = camera->ViewportPointToRay(engine::Vector2(0.5f, 0.0f));
  float enter = 0;
  ASSERT_TRUE(floor.Raycast(down, enter));
  ExpectNear(down.GetPoint(enter), {1, 0, 0});
}

}  // namespace
