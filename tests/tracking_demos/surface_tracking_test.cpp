// The surface tracking demos: one moved finger drags the tracked target, nothing else does.

#include <gtest/gtest.h>

#include <memory>

#include "app/component_types.h"
#include "app/module_setup.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/surface_tracker.h"
#include "platform/engine/camera.h"
#include "platform/ui/touch_gesture_controller.h"
#include "tests/tracking_demos/demo_fixture.h"

namespace tracking_demos::testing {
namespace {

class SurfaceTrackingTest : public DemoTest {
 protected:
  // The start position is read after two frames, once the scene has had time to place the model.
  // Tests that compare with start_ must call this first.
  void LoadSurface(const char* scene = "SurfaceTracking") {
    Load(scene);
    StepFrames(2);
    start_ = PositionOf("Model");
  }
  // A finger down at `from`, held one frame, then moved to `to`; the frames run after each step.
  void Drag(engine::Vector2 from, engine::Vector2 to) {
    // The frames before the move take the finger past its first touch, so that the next step
    // counts as a movement. The frame after the release ends the gesture, and another Drag can
    // follow with no finger left down.
    PressFinger(0, from);
    StepFrames(2);
    MoveFinger(0, to);
    StepFrames();
    ReleaseFinger(0);
    StepFrames();
  }
  engine::Vector3 start_{0};
};

TEST_F(SurfaceTrackingTest, AMovedFingerPutsTheTargetOnThePlaneUnderItOrAMetreAlongTheRay) {
  for (const char* scene : {"SurfaceTracking", "SurfaceTracking_ImageTarget"}) {
    // The second half of the loop body adds a plane. It has to go before the next scene, or the
    // case without planes would not be tested there.
    Sim().ClearPlanes();
    LoadSurface(scene);
    Drag({540, 1000}, {540, 1100});
    const engine::Vector3 camera = PositionOf("AR Session/Main Camera");
    // A point one metre along any ray from the camera is one metre away from it, so the check does
    // not need the ray's direction.
    EXPECT_NEAR(glm::distance(PositionOf("Model"), camera), 1.0f, 1e-3f) << scene;

    Sim().AddHorizontalPlane(-0.5f);
    // This drag ends at a height of 400 instead of 1100, aiming the ray at the plane. The target
    // must then lie at the plane's height and well out in front, not merely have dropped.
    Drag({540, 1000}, {540, 400});
    EXPECT_NEAR(PositionOf("Model").y, -0.5f, 1e-3f) << scene;
    EXPECT_GT(PositionOf("Model").z, 0.5f) << scene;
  }
}

TEST_F(SurfaceTrackingTest, AStationaryFingerAFingerOnTheUiAndTwoFingersDragNothing) {
  LoadSurface();
  PressFinger(0, {540, 900});
  StepFrames(5);  // began, then stationary
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(PositionOf("Model"), start_);

  // Drag is the same helper that moves the model in the test above; here the finger starts on a
  // button, and that alone must make the difference.
  const engine::Vector2 button = CentreOf("SwitchCenterModeButton");
  Drag(button, button + engine::Vector2(20, 10));
  EXPECT_EQ(PositionOf("Model"), start_);

  PressFinger(0, {400, 900});
  PressFinger(1, {700, 900});
  StepFrames(2);
  // Both fingers go up by 50 while their distance grows from 300 to 340. The pair may scale the
  // model, so only its position is compared.
  MoveFinger(0, {380, 950});
  MoveFinger(1, {720, 950});
  StepFrames(2);
  ReleaseFinger(0);
  ReleaseFinger(1);
  StepFrames();
  EXPECT_EQ(PositionOf("Model"), start_);
}

TEST_F(SurfaceTrackingTest, TwoFingersOnlyRotateAndScaleTheTarget) {
  LoadSurface();
  // This checks how the scene is set up and performs no gesture. Dragging is off in the gesture
  // controller because the surface tracker moves the same object, and two movers would compete for
  // its position.
  auto& gestures = *Engine().Find("Model")->GetComponent<ui::TouchGestureController>();
  ASSERT_TRUE(gestures.IsOn());
  EXPECT_EQ(gestures.OneFingerDrag(), ui::OneFingerDragMode::None);
  EXPECT_EQ(gestures.TwoFingerDrag(), ui::TwoFingerDragMode::None);
  EXPECT_TRUE(gestures.TwoFingerScale());
  EXPECT_TRUE(gestures.TwoFingerRotate());
  EXPECT_EQ(gestures.ControlCamera(), Engine().MainCamera());
  EXPECT_EQ(Engine().FindObjectOfType<ar::SurfaceTracker>()->target.Get(), Engine().Find("Model"));
}

// A device that has not delivered a camera frame yet.
class NoCameraDevice final : public ar::Device {
 public:
  void BeginFrame(std::int64_t, const ar::ViewInfo&) override {}
  // The empty result is the case under test: with no camera parameters, a screen point cannot be
  // turned into a ray.
  std::optional<ar::CameraParameters> Camera() const override { return std::nullopt; }
  ar::Pose CameraPose() const override { return {}; }
  ar::TrackingStatus WorldTrackingStatus() const override { return ar::TrackingStatus::NotTracking; }
  ar::Image CameraImage() const override { return {}; }
  std::optional<ar::Pose> TrackTarget(const ar::TargetQuery&) override { return std::nullopt; }
  std::vector<engine::Vector3> RayHitHorizontalPlanes(engine::Vector3, engine::Vector3) const override {
    return {};
  }
  ar::MotionTrackingDeviceType MotionDeviceType() const override {
    return ar::MotionTrackingDeviceType::ARCore;
  }
  int MotionDeviceDelayFrames() const override { return 0; }
};

class SurfaceWithoutCameraTest : public armod::testing::ModuleTest {
 protected:
  // Built on ModuleTest instead of DemoTest so that the test can bring its own device. It
  // therefore has to register the component types and add the scenes itself.
  SurfaceWithoutCameraTest() : ModuleTest(std::vector<std::string>{"tracking_demos"}) {}
};

TEST_F(SurfaceWithoutCameraTest, DraggingBeforeTheFirstCameraFrameDoesNothingAndRaisesNothing) {
  armod::RegisterComponentTypes(Engine());
  armod::AddScenes(Engine());
  // The device is put in before the scene loads, so no frame of the scene runs with another one.
  ar::ArSystem::Of(Engine()).SetDevice(std::make_unique<NoCameraDevice>());
  Engine().LoadScene("SurfaceTracking");
  StepFrames(3);
  const engine::Vector3 start = Engine().Find("Model")->GetTransform().Position();
  PressFinger(0, {540, 1000});
  StepFrames();
  MoveFinger(0, {540, 600});
  StepFrames();
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(Engine().Find("Model")->GetTransform().Position(), start);
  // An unmoved model is not enough, since a drag that failed with an error would leave it in place
  // too.
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
}

}  // namespace
}  // namespace tracking_demos::testing
