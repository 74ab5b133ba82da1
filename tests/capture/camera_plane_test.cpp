// The camera picture as a backdrop that fills the screen.

#include <gtest/gtest.h>

#include <cmath>

#include "capture/lumo_camera_plane.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/render_camera.h"
#include "platform/assets/builtin_resources.h"
#include "platform/engine/camera.h"
#include "platform/graphics/mesh_filter.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/vector_near.h"

namespace {

using armod::testing::ExpectVectorNear;

// Builds the smallest scene the backdrop needs and sends pictures through the renderer by hand, so
// each test decides when the plane's handler runs.
class CameraPlaneTest : public armod::testing::EngineTest {
 protected:
  // A camera, the package's renderer drawing for it, and the backdrop under the camera.
  void Build(engine::Vector3 position, engine::Vector3 euler, float fieldOfView, bool withRenderer = true) {
    auto& cameraObject = Engine().CreateObject("Main Camera");
    cameraObject.GetTransform().SetPosition(position);
    cameraObject.GetTransform().SetEulerAngles(euler);
    camera_ = cameraObject.AddComponentWith<engine::Camera>(
        [&](engine::Camera& c) { c.fieldOfView = fieldOfView; });
    // Without a renderer renderer_ is left as it was, null in a new fixture, so Picture() must not
    // be called after such a build.
    if (withRenderer) {
      auto& renderObject = Engine().CreateObject("RenderCamera");
      renderer_ = renderObject.AddComponent<ar::CameraImageRenderer>();
      renderObject.AddComponentWith<ar::RenderCamera>([&](ar::RenderCamera& r) { r.targetCamera = camera_; });
    }
    quad_ = &CreateCameraPlane(Engine(), *camera_);
    plane_ = quad_->GetComponent<LumoCameraPlane>();
  }
  void Picture(int width = 640, int height = 480) { renderer_->UpdatePicture(ar::Image(width, height)); }

  // The size of the camera's view at `distance` in front of it.
  static engine::Vector3 ViewSize(float distance, float fieldOfView, float aspect) {
    // A view with opening angle f is 2 * d * tan(f / 2) high at distance d: 90 degrees at distance
    // 10 gives 20. The width follows from the screen's aspect, and z is 0 because the quad is
    // flat.
    const float height = 2 * distance * std::tan(glm::radians(fieldOfView) / 2);
    return {height * aspect, height, 0};
  }

  // The engine owns what these point to. They dangle once the objects are destroyed, until the
  // next Build sets them again.
  engine::Camera* camera_ = nullptr;
  ar::CameraImageRenderer* renderer_ = nullptr;
  engine::SceneObject* quad_ = nullptr;
  LumoCameraPlane* plane_ = nullptr;
};

TEST_F(CameraPlaneTest, AfterAPictureTheQuadFillsTheViewAtItsDistanceAlongTheCentralRay) {
  struct Case {
    const char* name;
    engine::Vector3 position;
    engine::Vector3 euler;
    float fieldOfView;
    int screenWidth, screenHeight;
    float distance;
  };
  // The cases vary position, turn, opening angle, screen shape and distance together, so a formula
  // that ignores one of them fails in at least one case.
  const Case cases[] = {
      {"portrait at the origin", {0, 0, 0}, {0, 0, 0}, 60, 1080, 1920, 500},
      {"landscape, turned and raised", {1, 2, 3}, {10, 30, 0}, 45, 1920, 1080, 500},
      {"square, rolled, near", {-5, 0, 2}, {0, -90, 20}, 90, 800, 800, 10},
      {"narrow view", {0, 1.5f, 0}, {-30, 180, 0}, 20, 1080, 2400, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine().GetScreen().SetSize(c.screenWidth, c.screenHeight);
    Build(c.position, c.euler, c.fieldOfView);
    plane_->distance = c.distance;
    // Already on the central ray and facing the camera.
    quad_->GetTransform().SetLocalPosition({0, 0, 1});
    // The plane subscribes to the renderer only when it starts, so a frame has to run first; a
    // picture sent before it would reach no handler.
    StepFrames();
    Picture();

    // The ray starts on the near plane.
    const engine::Vector3 forward = camera_->GetTransform().Forward();
    const float depth = camera_->nearClipPlane + c.distance;
    // Scaled with the distance, since float error grows with the size of the numbers: 0.005 at
    // 500, 0.0001 at 10.
    const float tolerance = c.distance * 1e-5f;
    ExpectVectorNear(c.position + forward * depth, quad_->GetTransform().Position(), tolerance);
    const float aspect = static_cast<float>(c.screenWidth) / static_cast<float>(c.screenHeight);
    ExpectVectorNear(ViewSize(depth, c.fieldOfView, aspect), quad_->GetTransform().LocalScale(), tolerance);
    EXPECT_EQ(quad_->GetTransform().LocalScale().z, 0);
    // The addresses are compared: the quad must use the renderer's own material and not a copy of
    // it.
    EXPECT_EQ(quad_->GetComponent<graphics::MeshRenderer>()->material.Get(), &renderer_->Material());
    ExpectVectorNear(-forward, plane_->dataPlane.normal);
    // The step after the two calls lets the destruction take effect, so the next case does not
    // meet this one's camera or renderer.
    Engine().Destroy(camera_->Owner());
    Engine().Destroy(renderer_->Owner());
    StepFrames();
  }
}

TEST_F(CameraPlaneTest, TheQuadIsTheBuiltInUnitQuadWithoutACollider) {
  Build({0, 0, 0}, {0, 0, 0}, 60);
  EXPECT_EQ(quad_->Name(), "CameraPlane");
  EXPECT_EQ(&quad_->GetTransform().Parent()->Owner(), &camera_->Owner());
  const assets::Mesh* mesh = quad_->GetComponent<graphics::MeshFilter>()->mesh.Get();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->Name(), assets::BuiltinResources::kQuadMesh);
  EXPECT_EQ(mesh->TriangleCount(), 2);
  // A collider would make it five.
  EXPECT_EQ(quad_->Components().size(), 4u) << "transform, mesh filter, mesh renderer and the script only";
}

TEST_F(CameraPlaneTest, AScreenSizeChangeIsTakenUpWithTheNextPicture) {
  Build({0, 0, 0}, {0, 0, 0}, 60);
  StepFrames();
  Picture();
  // The default distance and the near plane add up to 500.3. At 60 degrees the view there is about
  // 577.7 high, and 577.7 * 0.5625 = 325 wide in portrait.
  const engine::Vector3 portrait = ViewSize(500.3f, 60, 1080.0f / 1920.0f);
  ExpectVectorNear(portrait, quad_->GetTransform().LocalScale(), 1e-2f);

  Engine().GetScreen().SetSize(1920, 1080);
  StepFrames();
  // A frame alone leaves the old scale in place, since the size is worked out when a picture
  // arrives. After the next one the width is about 1027 at the same height.
  ExpectVectorNear(portrait, quad_->GetTransform().LocalScale(), 1e-2f);
  Picture();
  ExpectVectorNear(ViewSize(500.3f, 60, 1920.0f / 1080.0f), quad_->GetTransform().LocalScale(), 1e-2f);
}

TEST_F(CameraPlaneTest, ThePicturesOwnSizePlaysNoPart) {
  Build({0, 0, 0}, {0, 0, 0}, 60);
  StepFrames();
  Picture(640, 480);
  const engine::Vector3 first = quad_->GetTransform().LocalScale();
  Picture(100, 1000);
  // Exact equality, without a tolerance: the picture's size must not enter the sum at all, and a
  // second picture must not make the scale drift.
  EXPECT_EQ(first, quad_->GetTransform().LocalScale());
}

TEST_F(CameraPlaneTest, WithoutARendererTheScriptDisablesItselfAndTheQuadKeepsItsMaterial) {
  Build({0, 0, 0}, {0, 0, 0}, 60, false);
  const assets::Material* before = quad_->GetComponent<graphics::MeshRenderer>()->material.Get();
  // Makes sure that the comparison at the end is not one null against another.
  ASSERT_NE(before, nullptr);
  StepFrames();
  EXPECT_FALSE(plane_->Enabled());
  // A renderer that turns up later changes nothing: the script is disabled for good.
  auto& late = Engine().CreateObject("RenderCamera");
  auto* renderer = late.AddComponent<ar::CameraImageRenderer>();
  late.AddComponentWith<ar::RenderCamera>([&](ar::RenderCamera& r) { r.targetCamera = camera_; });
  StepFrames();
  renderer->UpdatePicture(ar::Image(64, 48));
  EXPECT_EQ(quad_->GetComponent<graphics::MeshRenderer>()->material.Get(), before);
  // No handler was ever added, so the picture sent above could not have reached the script.
  EXPECT_EQ(renderer->FrameUpdate.HandlerCount(), 0u);
}

TEST_F(CameraPlaneTest, InABuiltSceneARendererMadeAfterThePlaneIsFound) {
  // The plane is made before the renderer on purpose. It must look for the renderer at its start,
  // when the scene is whole; a search during CreateCameraPlane would find none and disable the
  // script.
  Engine().AddSceneToBuild("Backdrop", [](engine::Engine& engine, engine::Scene&) {
    auto* camera = engine.CreateObject("Main Camera").AddComponent<engine::Camera>();
    CreateCameraPlane(engine, *camera);
    auto& renderObject = engine.CreateObject("RenderCamera");
    renderObject.AddComponent<ar::CameraImageRenderer>();
    renderObject.AddComponentWith<ar::RenderCamera>([&](ar::RenderCamera& r) { r.targetCamera = camera; });
  });
  Engine().LoadScene("Backdrop");
  StepFrames(2);
  auto* plane = Engine().FindObjectOfType<LumoCameraPlane>();
  ASSERT_NE(plane, nullptr);
  EXPECT_TRUE(plane->Enabled());
  EXPECT_EQ(Engine().FindObjectOfType<ar::CameraImageRenderer>()->FrameUpdate.HandlerCount(), 1u);
}

TEST_F(CameraPlaneTest, DisableAndEnableCyclesLeaveExactlyOneHandler) {
  Build({0, 0, 0}, {0, 0, 0}, 60);
  // Enabled and disabled before its first frame: it subscribes only once started.
  plane_->SetEnabled(false);
  plane_->SetEnabled(true);
  EXPECT_EQ(renderer_->FrameUpdate.HandlerCount(), 0u);
  StepFrames();
  EXPECT_EQ(renderer_->FrameUpdate.HandlerCount(), 1u);
  for (int i = 0; i < 3; ++i) {
    plane_->SetEnabled(false);
    EXPECT_EQ(renderer_->FrameUpdate.HandlerCount(), 0u);
    plane_->SetEnabled(true);
    // Enabling twice must not subscribe twice, or the next disable would leave one handler behind.
    plane_->SetEnabled(true);
    EXPECT_EQ(renderer_->FrameUpdate.HandlerCount(), 1u);
  }
  // Switching the object off and on has to reach the script just as disabling it does.
  quad_->SetActive(false);
  EXPECT_EQ(renderer_->FrameUpdate.HandlerCount(), 0u);
  quad_->SetActive(true);
  EXPECT_EQ(renderer_->FrameUpdate.HandlerCount(), 1u);
  // A destroyed plane must take its handler along, or the next picture would call into a script
  // that is gone.
  Engine().Destroy(*quad_);
  StepFrames();
  EXPECT_EQ(renderer_->FrameUpdate.HandlerCount(), 0u);
}

TEST_F(CameraPlaneTest, AQuadAtTheCamerasPositionFacesBackAlongTheCentralRay) {
  Build({2, 0, -1}, {0, 45, 0}, 60);
  StepFrames();
  // The premise of the test: with both at the same point the line from camera to quad has no
  // length, and normalizing it would give NaN. The direction has to come from the camera's forward
  // axis instead.
  ASSERT_EQ(quad_->GetTransform().Position(), camera_->GetTransform().Position());
  Picture();
  const engine::Vector3 forward = camera_->GetTransform().Forward();
  ExpectVectorNear(-forward, plane_->dataPlane.normal);
  const engine::Vector3 scale = quad_->GetTransform().LocalScale();
  EXPECT_TRUE(std::isfinite(scale.x) && std::isfinite(scale.y)) << scale.x << " " << scale.y;
  ExpectVectorNear(ViewSize(500.3f, 60, 1080.0f / 1920.0f), scale, 1e-2f);
  ExpectVectorNear(engine::Vector3(2, 0, -1) + forward * 500.3f, quad_->GetTransform().Position(), 1e-2f);
}

TEST_F(CameraPlaneTest, WithoutItsCameraTheHandlerDoesNothing) {
  Build({0, 0, 0}, {0, 0, 0}, 60);
  StepFrames();
  const assets::Material* before = quad_->GetComponent<graphics::MeshRenderer>()->material.Get();
  // Cleared only after the first frame, so the plane is already subscribed and its handler does
  // run. What is tested is the handler's own check for a camera, not the one at the start.
  plane_->targetCamera = nullptr;
  Picture();
  EXPECT_EQ(quad_->GetComponent<graphics::MeshRenderer>()->material.Get(), before);
  // The scale of 1 the quad was made with; a handler that went on would have stretched it to the
  // view.
  EXPECT_EQ(quad_->GetTransform().LocalScale(), engine::Vector3(1));
}

}  // namespace
