// The motion tracking demos: the center-mode switches, plane keeping, placing the model by touch and the
// gestures each device gets.

#include <gtest/gtest.h>

#include "platform/ar/ar_session.h"
#include "platform/ar/image_target.h"
#include "platform/engine/camera.h"
#include "platform/ui/button.h"
#include "platform/ui/touch_gesture_controller.h"
#include "tests/tracking_demos/demo_fixture.h"
#include "tracking_demos/motion_tracking_ui_controller.h"

namespace tracking_demos::testing {
namespace {

using ar::CenterMode;
using ar::MotionTrackingDeviceType;

class CenterModeTest : public DemoTest {};

TEST_F(CenterModeTest, EachPressFollowsTheScenesRule) {
  // One starting mode with the mode expected after a single press, for each of the two rules.
  struct Case {
    CenterMode start;
    CenterMode plain;     // camera or world root
    CenterMode namecard;  // every mode but external control
  };
  // Both rules step down these rows, wrap at the end and skip the modes they do not allow. From
  // Camera the plain rule passes over SpecificTarget and lands on WorldRoot, while the name card
  // rule stops at SpecificTarget. From WorldRoot the name card rule passes over ExternalControl
  // and wraps to FirstTarget; the plain rule passes over FirstTarget too and lands on Camera.
  const Case cases[] = {
      {CenterMode::FirstTarget, CenterMode::Camera, CenterMode::Camera},
      {CenterMode::Camera, CenterMode::WorldRoot, CenterMode::SpecificTarget},
      {CenterMode::SpecificTarget, CenterMode::WorldRoot, CenterMode::WorldRoot},
      {CenterMode::WorldRoot, CenterMode::Camera, CenterMode::FirstTarget},
      {CenterMode::ExternalControl, CenterMode::Camera, CenterMode::FirstTarget},
  };
  struct Scene {
    const char* name;
    bool namecard;
  };
  for (const Scene scene :
       {Scene{"MotionTracking", false}, Scene{"SurfaceTracking", false},
        Scene{"MotionTracking_ImageTarget", true}, Scene{"SurfaceTracking_ImageTarget", true}}) {
    for (const Case& c : cases) {
      // Loaded anew for each case, so no mode or target is carried over from the case before.
      Load(scene.name);
      auto& session = *Engine().FindObjectOfType<ar::ArSession>();
      session.centerMode = c.start;
      // Cleared so that a target found after the press can only have been set since then.
      session.centerTarget = nullptr;
      Press("SwitchCenterModeButton");
      const CenterMode expected = scene.namecard ? c.namecard : c.plain;
      EXPECT_EQ(session.centerMode, expected) << scene.name << " from " << ar::Name(c.start);
      if (expected == CenterMode::SpecificTarget) {
        ASSERT_TRUE(session.centerTarget) << scene.name;
        EXPECT_EQ(session.centerTarget->Owner().Name(), "ImageTarget");
      }
    }
  }
}

TEST_F(CenterModeTest, WithTheNameCardFourPressesComeBackToTheStart) {
  for (const char* scene : {"MotionTracking_ImageTarget", "SurfaceTracking_ImageTarget"}) {
    // ExternalControl is left out: the name card rule leaves it but never comes back to it. The
    // other four modes form the cycle, so four presses close it.
    for (CenterMode start :
         {CenterMode::FirstTarget, CenterMode::Camera, CenterMode::SpecificTarget, CenterMode::WorldRoot}) {
      Load(scene);
      auto& session = *Engine().FindObjectOfType<ar::ArSession>();
      session.centerMode = start;
      for (int i = 0; i < 4; ++i) Press("SwitchCenterModeButton");
      EXPECT_EQ(session.centerMode, start) << scene;
    }
  }
}

class MotionTrackingTest : public DemoTest {
 protected:
  // The device and the floor are set before the scene loads, so they are there from its first
  // frame. With the default delay, the frame in Load and the three after it are enough for the
  // plane to be placed.
  void LoadWithFloor(MotionTrackingDeviceType device = MotionTrackingDeviceType::MotionTracker,
                     int delay = 1) {
    Sim().SetMotionDevice(device, delay);
    Sim().AddHorizontalPlane(-1);
    Load("MotionTracking");
    StepFrames(3);
  }
  // Found through the controller, since an inactive object is not found by name.
  engine::SceneObject& Plane() { return *Controller<MotionTracking::UIController>().Plane; }
  // Find does not see inactive objects, so this may be called only while the button is shown,
  // which it is not with ARKit or ARCore.
  ui::Button& Unlock() { return *Engine().Find("Canvas/UnlockPlaneButton")->GetComponent<ui::Button>(); }
  ui::TouchGestureController& Gestures() {
    return *Engine().Find("Model")->GetComponent<ui::TouchGestureController>();
  }
  // Where the plane shows on screen, in pixels.
  engine::Vector2 PlaneOnScreen() {
    // The viewport position runs from 0 to 1 across the view, so multiplying by the screen size
    // gives pixels: 0.5 on a screen 1080 wide is 540.
    const engine::Vector3 view =
        Engine().MainCamera()->WorldToViewportPoint(Plane().GetTransform().Position());
    return {view.x * static_cast<float>(Engine().GetScreen().Width()),
            view.y * static_cast<float>(Engine().GetScreen().Height())};
  }
  // Turns the camera on the spot and runs one frame, in which the plane may follow.
  void Look(engine::Vector3 eulerDegrees) {
    Sim().SetCameraPose(ar::Pose{engine::Vector3(0), engine::EulerToQuaternion(eulerDegrees)});
    StepFrames();
  }
};

TEST_F(MotionTrackingTest, TheOwnTrackerPutsThePlaneOnTheFloorScaledByItsDistance) {
  LoadWithFloor();
  ASSERT_TRUE(Plane().ActiveSelf());
  const engine::Vector3 at = Plane().GetTransform().Position();
  EXPECT_NEAR(at.y, -1, 1e-4f);
  EXPECT_GT(at.z, 1);
  // The scale equals the distance to the camera, so the plane keeps about the same size on screen
  // however far off the floor is hit.
  const float d = glm::distance(PositionOf("AR Session/Main Camera"), at);
  EXPECT_NEAR(Plane().GetTransform().LocalScale().x, d, 1e-4f);
  // A third of the way up the view.
  EXPECT_NEAR(Engine().MainCamera()->WorldToViewportPoint(at).y, 0.333f, 1e-3f);
}

TEST_F(MotionTrackingTest, AnUnlockedPlaneInViewStaysAndJumpsOnceItLeavesTheView) {
  LoadWithFloor();
  const engine::Vector3 first = Plane().GetTransform().Position();
  // Ten degrees leave the plane in view, so it must not move at all. Eighty degrees take it out,
  // and it is placed again in the middle of the new view.
  Look({0, 10, 0});
  EXPECT_EQ(Plane().GetTransform().Position(), first);
  Look({0, 80, 0});
  const engine::Vector3 second = Plane().GetTransform().Position();
  EXPECT_NE(second, first);
  EXPECT_NEAR(Engine().MainCamera()->WorldToViewportPoint(second).x, 0.5f, 1e-3f);
}

TEST_F(MotionTrackingTest, NoPlaneIsKeptWithoutAHitOrWithoutTheOwnTracker) {
  Sim().SetMotionDevice(MotionTrackingDeviceType::MotionTracker, 1);
  Load("MotionTracking");
  StepFrames(3);
  EXPECT_FALSE(Plane().ActiveSelf());  // no floor found
  // The two remaining causes, now with a floor present: a delay of 1 stands for another device
  // that does come, kNeverCreated for the own tracker that never does.
  for (int delay : {1, kNeverCreated}) {
    Sim().SetMotionDevice(
        delay == 1 ? MotionTrackingDeviceType::ARCore : MotionTrackingDeviceType::MotionTracker, delay);
    Sim().AddHorizontalPlane(-1);
    Load("MotionTracking");
    StepFrames(3);
    EXPECT_FALSE(Plane().ActiveSelf());
  }
}

TEST_F(MotionTrackingTest, ATouchPutsTheModelDownFromItsFirstMovedOrStationaryFrameAndLocksThePlane) {
  LoadWithFloor();
  const engine::Vector3 start = PositionOf("Model");
  // Aimed at the plane's place on screen, so that the touch hits its collider.
  PressFinger(0, PlaneOnScreen());
  StepFrames();  // began
  EXPECT_EQ(PositionOf("Model"), start);
  // The unlock button can be pressed only while the plane is locked, so the tests read the lock
  // from it. The frame in which the touch begins neither moves the model nor locks the plane.
  EXPECT_FALSE(Unlock().Interactable());
  StepFrames();                                   // stationary
  EXPECT_NEAR(PositionOf("Model").y, -1, 0.01f);  // on the plane box, a millimetre thick before scaling
  EXPECT_TRUE(Unlock().Interactable());
  ReleaseFinger(0);
  StepFrames();

  // Locked: the plane stays even out of view; unlocked again it follows the view.
  const engine::Vector3 kept = Plane().GetTransform().Position();
  // The same turn makes an unlocked plane jump, so staying put here is due to the lock.
  Look({0, 80, 0});
  EXPECT_EQ(Plane().GetTransform().Position(), kept);
  Press("UnlockPlaneButton");
  EXPECT_FALSE(Unlock().Interactable());
  // Unlocking only releases the plane; a further frame lets it move into the current view.
  StepFrames();
  EXPECT_NE(Plane().GetTransform().Position(), kept);
}

// A drag goes on moving the model once the first frame has put it down and locked the plane.
TEST_F(MotionTrackingTest, ADragKeepsMovingTheModelAfterItsFirstFrame) {
  LoadWithFloor();
  const engine::Vector2 from = PlaneOnScreen();
  PressFinger(0, from);
  // Two frames, began and stationary: the second puts the model down and locks the plane.
  StepFrames(2);
  const engine::Vector3 first = PositionOf("Model");
  ASSERT_NEAR(first.y, -1, 0.01f);
  ASSERT_TRUE(Unlock().Interactable()) << "the plane is locked";
  for (int i = 1; i <= 3; ++i) {
    // Each step is measured from the starting point, so the finger goes 40, 80 and then 120 pixels
    // to the right.
    MoveFinger(0, from + engine::Vector2(40.0f * static_cast<float>(i), 0));
    StepFrames();
  }
  const engine::Vector3 moved = PositionOf("Model");
  EXPECT_NEAR(moved.y, -1, 0.01f);
  EXPECT_GT(moved.x, first.x + 0.01f) << "it followed the finger to the right";
  ReleaseFinger(0);
  StepFrames();
}

TEST_F(MotionTrackingTest, TouchesOverTheUiWithTwoFingersOrOffEveryColliderLeaveTheModel) {
  LoadWithFloor();
  const engine::Vector3 start = PositionOf("Model");
  // Held on a button.
  PressFinger(0, CentreOf("SwitchCenterModeButton"));
  // Three frames are more than the two that put the model down in a plain touch, so the model
  // would have moved if the button did not hold the touch.
  StepFrames(3);
  ReleaseFinger(0);
  StepFrames();
  // Two fingers on the plane.
  PressFinger(0, PlaneOnScreen());
  PressFinger(1, PlaneOnScreen() + engine::Vector2(40, 0));
  StepFrames(3);
  ReleaseFinger(0);
  ReleaseFinger(1);
  StepFrames();
  // Up in the sky, where nothing is hit.
  PressFinger(0, {540, 1800});
  StepFrames(3);
  ReleaseFinger(0);
  StepFrames();
  // One check covers all three touches, as none of them may move the model. The button below shows
  // that none locked the plane either.
  EXPECT_EQ(PositionOf("Model"), start);
  EXPECT_FALSE(Unlock().Interactable());
}

TEST_F(MotionTrackingTest, EachDeviceFixesItsGesturesOnceItIsCreated) {
  struct Case {
    MotionTrackingDeviceType device;
    ui::OneFingerDragMode oneFinger;
    ui::TwoFingerDragMode twoFinger;
    bool unlockShown;
  };
  const Case cases[] = {
      {MotionTrackingDeviceType::MotionTracker, ui::OneFingerDragMode::None, ui::TwoFingerDragMode::None,
       true},
      {MotionTrackingDeviceType::ARKit, ui::OneFingerDragMode::Free, ui::TwoFingerDragMode::NearFar, false},
      {MotionTrackingDeviceType::ARCore, ui::OneFingerDragMode::Free, ui::TwoFingerDragMode::NearFar, false},
  };
  for (const Case& c : cases) {
    // A delay of 3 outlasts the single frame in Load, so the gestures can be seen off first and on
    // after four more frames.
    Sim().SetMotionDevice(c.device, 3);
    Load("MotionTracking");
    EXPECT_FALSE(Gestures().IsOn());
    StepFrames(4);
    ASSERT_TRUE(Gestures().IsOn()) << ar::Name(c.device);
    EXPECT_EQ(Gestures().OneFingerDrag(), c.oneFinger);
    EXPECT_EQ(Gestures().TwoFingerDrag(), c.twoFinger);
    EXPECT_TRUE(Gestures().TwoFingerScale());
    EXPECT_TRUE(Gestures().TwoFingerRotate());
    EXPECT_EQ(Gestures().Target(), &Engine().Find("Model")->GetTransform());
    EXPECT_EQ(Gestures().ControlCamera(), Engine().MainCamera());
    // Find gives null for a hidden button, so a result other than null means that it is shown.
    EXPECT_EQ(Engine().Find("Canvas/UnlockPlaneButton") != nullptr, c.unlockShown) << ar::Name(c.device);
  }
}

// Hiding the unlock button needs no gesture controller: a scene without one still hides it.
TEST_F(MotionTrackingTest, WithoutTheGestureControllerAnotherDeviceStillHidesTheUnlockButton) {
  Sim().SetMotionDevice(MotionTrackingDeviceType::ARKit, 3);
  Load("MotionTracking");
  // Taken away after the first frame but before the device is created, so the script meets the
  // null pointer just when it sets up the gestures.
  Controller<MotionTracking::UIController>().TouchControl = nullptr;
  StepFrames(5);
  EXPECT_EQ(Engine().Find("Canvas/UnlockPlaneButton"), nullptr);
  EXPECT_FALSE(Gestures().IsOn());
}

TEST_F(MotionTrackingTest, AnUnsupportedDeviceNeverSwitchesTheGesturesOn) {
  Sim().SetMotionDevice(MotionTrackingDeviceType::ARCore, kNeverCreated);
  Load("MotionTracking");
  // Far more frames than the delays of 1 and 3 used above, so a device that was merely late would
  // have shown up.
  StepFrames(30);
  EXPECT_FALSE(Gestures().IsOn());
  EXPECT_NE(Engine().Find("Canvas/UnlockPlaneButton"), nullptr);
}

TEST_F(MotionTrackingTest, WithTheNameCardEveryGestureIsOnFromTheStart) {
  // The device never comes, which shows that the gestures in this scene do not wait for one.
  Sim().SetMotionDevice(MotionTrackingDeviceType::MotionTracker, kNeverCreated);
  Load("MotionTracking_ImageTarget");
  ui::TouchGestureController& gestures = *Engine().Find("Model")->GetComponent<ui::TouchGestureController>();
  ASSERT_TRUE(gestures.IsOn());
  EXPECT_EQ(gestures.OneFingerDrag(), ui::OneFingerDragMode::Free);
  EXPECT_EQ(gestures.TwoFingerDrag(), ui::TwoFingerDragMode::NearFar);
  EXPECT_TRUE(gestures.TwoFingerScale() && gestures.TwoFingerRotate());
  EXPECT_EQ(Engine().Find("Plane"), nullptr);
  // The name card is the shipped picture, 9 cm wide, tracked as "namecard".
  auto* namecard = Engine().FindObjectOfType<ar::ImageTarget>(true);
  ASSERT_NE(namecard, nullptr);
  // The target is not there at once, so frames are run until it is. Only then are the name and the
  // width compared.
  ASSERT_TRUE(StepUntil([&] { return namecard->Target() != nullptr; }, "the name card's picture"));
  EXPECT_EQ(namecard->SourceName(), "namecard");
  EXPECT_FLOAT_EQ(namecard->imageFileSource.scale, 0.09f);
}

}  // namespace
}  // namespace tracking_demos::testing
