/*
 * Drives a TouchGestureController with simulated fingers and checks where a model ten units ahead
 * of the camera ends up, in world units or as a point on the screen. The fixture puts the
 * controller on the model; a test turns it on, moves fingers and steps frames so that the
 * controller sees each change. The numbers fit a view of 1080 by 1920 pixels with its centre at
 * (540, 960). Several tests check that a change of fingers starts a new gesture instead of making
 * the model jump.
 */
#include "platform/ui/touch_gesture_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/camera.h"
#include "tests/platform/ui/ui_test_support.h"

namespace ui::testing {
namespace {

using engine::Vector2;
using engine::Vector3;

class TouchGestureControllerTest : public UiTest {
 protected:
  // The controller stays off until a test calls TurnOn, which lets tests begin a touch first. The
  // engine holds the objects; the members are plain pointers to them.
  TouchGestureControllerTest() {
    engine::SceneObject& cameraObject = Engine().CreateObject("Camera");
    cameraObject.SetTag(engine::Camera::kMainCameraTag);
    camera_ = cameraObject.AddComponent<engine::Camera>();
    model_ = &Engine().CreateObject("Model");
    model_->GetTransform().SetPosition({0, 0, 10});
    controller_ = model_->AddComponent<TouchGestureController>();
  }

  void TurnOnAll(TwoFingerDragMode twoFinger = TwoFingerDragMode::NearFar) {
    controller_->TurnOn(&model_->GetTransform(), camera_, OneFingerDragMode::Free, twoFinger, true, true);
  }
  Vector3 Position() const { return model_->GetTransform().Position(); }
  Vector2 OnScreen() const { return Vector2(camera_->WorldToScreenPoint(Position())); }

  // Two fingers go down, then move together in one frame.
  void TwoFingerMove(Vector2 a0, Vector2 b0, Vector2 a1, Vector2 b1) {
    // Both fingers change between the same two frames, so the controller sees one two-finger step
    // and no one-finger drag in between. The frames after the release let a second call start a
    // fresh gesture.
    PressFinger(0, a0);
    PressFinger(1, b0);
    StepFrames();
    MoveFinger(0, a1);
    MoveFinger(1, b1);
    StepFrames();
    ReleaseFinger(0);
    ReleaseFinger(1);
    StepFrames(2);
  }

  engine::Camera* camera_ = nullptr;
  engine::SceneObject* model_ = nullptr;
  TouchGestureController* controller_ = nullptr;
};

TEST_F(TouchGestureControllerTest, OneFingerFreeDragKeepsTheObjectUnderTheFinger) {
  TurnOnAll();
  const Vector2 start = OnScreen();
  PressFinger(0, start);
  StepFrames();
  MoveFinger(0, start + Vector2(150, -80));
  StepFrames();
  EXPECT_NEAR(OnScreen().x, start.x + 150, 0.01f);
  EXPECT_NEAR(OnScreen().y, start.y - 80, 0.01f);
  EXPECT_NEAR(camera_->WorldToViewportPoint(Position()).z, 10, 1e-4f) << "depth stays";
}

TEST_F(TouchGestureControllerTest, OneFingerDragOffLeavesTheObjectWhereItIs) {
  controller_->TurnOn(&model_->GetTransform(), camera_, OneFingerDragMode::None, TwoFingerDragMode::None,
                      true, true);
  PressFinger(0, {540, 960});
  StepFrames();
  MoveFinger(0, {700, 1200});
  StepFrames();
  EXPECT_EQ(Position(), (Vector3{0, 0, 10}));
}

// The finger distance grows from 200 to 400 pixels, a ratio of 2, while the midpoint stays at x
// 540.
TEST_F(TouchGestureControllerTest, PinchScalesWithTheChangeOfFingerDistance) {
  TurnOnAll();
  TwoFingerMove({440, 960}, {640, 960}, {340, 960}, {740, 960});
  const Vector3 scale = model_->GetTransform().LocalScale();
  EXPECT_NEAR(scale.x, 2, 1e-5f);
  EXPECT_NEAR(scale.y, 2, 1e-5f);
  EXPECT_NEAR(scale.z, 2, 1e-5f);
  EXPECT_EQ(Position(), (Vector3{0, 0, 10})) << "the midpoint stayed";
}

// Both fingers move 108 of 1080 pixels and turn the model by 18 degrees, which is 180 for a full
// width. The turn is negative about y and reads as 342. The distance stays 200, so nothing scales.
TEST_F(TouchGestureControllerTest, HorizontalTwoFingerMoveTurnsAboutWorldUp) {
  TurnOnAll();
  TwoFingerMove({440, 960}, {640, 960}, {548, 960}, {748, 960});  // a tenth of the width to the right
  const Vector3 euler = model_->GetTransform().EulerAngles();
  EXPECT_NEAR(euler.x, 0, 1e-3f);
  EXPECT_NEAR(euler.y, 360 - 18, 1e-3f);
  EXPECT_NEAR(euler.z, 0, 1e-3f);
  EXPECT_EQ(Position(), (Vector3{0, 0, 10})) << "near/far drag ignores horizontal moves";
}

// Moving up 192 of 1920 pixels multiplies the depth by exp(0.2), from 10 to about 12.21. The same
// move down multiplies it by exp(-0.2), so the two cancel exactly where added steps would not.
TEST_F(TouchGestureControllerTest, VerticalTwoFingerMovePushesAwayOrPullsCloser) {
  TurnOnAll();
  TwoFingerMove({440, 960}, {640, 960}, {440, 1152}, {640, 1152});  // a tenth of the height up
  EXPECT_NEAR(Position().z, 10 * std::exp(0.2f), 1e-4f);
  TwoFingerMove({440, 960}, {640, 960}, {440, 768}, {640, 768});
  EXPECT_NEAR(Position().z, 10, 1e-4f);
  EXPECT_NEAR(Position().x, 0, 1e-5f);
}

TEST_F(TouchGestureControllerTest, FreeTwoFingerDragMovesTheObjectWithTheMidpoint) {
  controller_->TurnOn(&model_->GetTransform(), camera_, OneFingerDragMode::Free, TwoFingerDragMode::Free,
                      false, false);
  const Vector2 start = OnScreen();
  TwoFingerMove(start - Vector2(100, 0), start + Vector2(100, 0), start + Vector2(-100, 200),
                start + Vector2(100, 200));
  EXPECT_NEAR(OnScreen().x, start.x, 0.01f);
  EXPECT_NEAR(OnScreen().y, start.y + 200, 0.01f);
}

TEST_F(TouchGestureControllerTest, SwitchedOffOrTouchBeganOnUiMovesNothing) {
  AddImage("Button", {0, 0, 300, 300});
  TurnOnAll();
  PressFinger(0, {150, 150});
  StepFrames();
  MoveFinger(0, {600, 900});
  StepFrames();
  EXPECT_EQ(Position(), (Vector3{0, 0, 10})) << "a touch that began on the UI is left to the UI";
  ReleaseFinger(0);
  StepFrames();

  controller_->TurnOff();
  PressFinger(0, {540, 960});
  StepFrames();
  MoveFinger(0, {700, 960});
  StepFrames();
  EXPECT_EQ(Position(), (Vector3{0, 0, 10}));
}

// That a touch began on the UI belongs to that touch, not to the finger id. The release has to
// clear it, or the new press with id 0 would be ignored.
TEST_F(TouchGestureControllerTest, AFingerThatLeftTheUiDragsWhenItTouchesTheViewInTheNextFrame) {
  AddImage("Button", {0, 0, 300, 300});
  TurnOnAll();
  PressFinger(0, {150, 150});
  StepFrames();
  ReleaseFinger(0);
  StepFrames();
  // The same finger id, down again at once, off the UI.
  const Vector2 start = OnScreen();
  PressFinger(0, start);
  StepFrames();
  MoveFinger(0, start + Vector2(100, 0));
  StepFrames();
  EXPECT_NEAR(OnScreen().x, start.x + 100, 0.01f);
}

TEST_F(TouchGestureControllerTest, TurningOnDuringATouchStartsFromItsCurrentPlaceWithoutAJump) {
  PressFinger(0, {540, 960});
  StepFrames();
  MoveFinger(0, {800, 960});
  StepFrames();
  TurnOnAll();
  // TurnOn itself takes up no finger; the next frame does, at the finger's place in that frame.
  EXPECT_EQ(controller_->ActiveFingerCount(), 0);
  StepFrames();  // the finger rests where it is: the new gesture starts here
  EXPECT_EQ(Position(), (Vector3{0, 0, 10}));
  MoveFinger(0, {900, 960});
  StepFrames();
  // Projected from the known starting point, because the model has already moved. The expected 100
  // pixels run from 800, where the gesture began, not from the press at 540.
  const Vector2 start = Vector2(camera_->WorldToScreenPoint({0, 0, 10}));
  EXPECT_NEAR(OnScreen().x, start.x + 100, 0.01f);
}

// When the second finger joins, the touch centre goes from x 540 to 640, and back when it lifts.
// Carrying the old gesture on would drag the model by those 100 pixels.
TEST_F(TouchGestureControllerTest, FingerCountChangeRestartsTheGestureWithoutAJump) {
  TurnOnAll();
  PressFinger(0, {540, 960});
  StepFrames();
  PressFinger(1, {740, 960});  // the second finger joins: no move, no scale
  StepFrames();
  EXPECT_EQ(Position(), (Vector3{0, 0, 10}));
  EXPECT_EQ(model_->GetTransform().LocalScale(), (Vector3{1, 1, 1}));
  ReleaseFinger(1);
  StepFrames();
  StepFrames();
  EXPECT_EQ(Position(), (Vector3{0, 0, 10}));
}

}  // namespace
}  // namespace ui::testing
