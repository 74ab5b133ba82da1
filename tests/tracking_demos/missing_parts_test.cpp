// Demos whose scene lacks the parts they look for: nothing crashes, and the panel shows "-" for what it
// cannot read.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "tests/tracking_demos/demo_fixture.h"
#include "tracking_demos/ball_game_ui_controller.h"
#include "tracking_demos/map_building_sparse_dense_sample.h"
#include "tracking_demos/map_building_sparse_sample.h"
#include "tracking_demos/motion_tracking_image_target_ui_controller.h"
#include "tracking_demos/motion_tracking_ui_controller.h"
#include "tracking_demos/surface_tracking_image_target_ui_controller.h"
#include "tracking_demos/surface_tracking_ui_controller.h"

namespace tracking_demos::testing {
namespace {

// Runs each demo script with nothing but its panel, through the same touches for all, so that a
// script which uses a part without checking for it fails here.
class MissingPartsTest : public DemoTest {
 protected:
  // A scene of a canvas with the panel and one demo script that has nothing else.
  template <class Demo>
  void LoadBare(std::function<void(Demo&)> operations) {
    Sim();
    // The counter gives each call in a test its own scene name, Bare1, Bare2 and so on, so that
    // Load cannot pick up the scene of an earlier demo.
    const std::string name = "Bare" + std::to_string(++scenes_);
    Engine().AddSceneToBuild(name, [](engine::Engine& engine, engine::Scene&) {
      auto& canvas = engine.CreateObject("Canvas");
      canvas.AddComponent<ui::Canvas>();
      canvas.AddComponent<ui::RectTransform>();
      auto& status = engine.CreateObject("Status", &canvas.GetTransform());
      status.AddComponent<ui::RectTransform>();
      auto* text = status.AddComponentWith<ui::Text>([](ui::Text& t) { t.raycastTarget = false; });
      // Status is the only member set. The others keep their defaults, and those unset parts are
      // what the dashes in the panel stand for.
      engine.CreateObject("Demo").AddComponentWith<Demo>([&](Demo& c) { c.Status = text; });
    });
    Load(name);
    StepFrames(4);
    // One finger pressed, held, moved; a tap; two fingers.
    PressFinger(0, {500, 900});
    // The held frames matter as much as the press: demos that act on a stationary or moved finger
    // do nothing in the frame where the touch begins.
    StepFrames(2);
    MoveFinger(0, {520, 700});
    StepFrames();
    ReleaseFinger(0);
    StepFrames();
    // This tap is what makes the ball game try to shoot, and so log its error about the ball
    // template.
    Tap({540, 960});
    PressFinger(0, {400, 900});
    PressFinger(1, {700, 900});
    StepFrames(2);
    ReleaseFinger(0);
    ReleaseFinger(1);
    StepFrames();
    // The demo's own operations come last, after the touches, and the frame that follows lets the
    // panel show their result before the caller reads it.
    operations(Controller<Demo>());
    StepFrames();
  }
  int scenes_ = 0;
};

// The tails of the expected panels. The panel is compared as a whole, so each tab and newline
// counts. They are plain character pointers, which is why the text before them is wrapped in
// std::string before the addition.
const char* kFreeHelp =
    "\n\nGesture Instruction\n\tMove in View: One Finger Move\n\tMove Near/Far: Two Finger Vertical "
    "Move\n\tRotate: "
    "Two Finger Horizontal Move\n\tScale: Two Finger Pinch";
const char* kSurfaceHelp =
    "\n\nGesture Instruction\n\tMove on Surface: One Finger Move\n\tRotate: Two Finger Horizontal "
    "Move\n\tScale: "
    "Two Finger Pinch";
const char* kSparseHelp =
    "\n\nGesture Instruction\n\tMove to Sparse Spatial Map Point: One Finger Move\n\tScale: Two Finger Pinch";

TEST_F(MissingPartsTest, EveryDemoRunsWithoutItsPartsAndShowsDashes) {
  LoadBare<MotionTracking::UIController>([](auto& c) {
    c.SwitchCenterMode();
    c.UnlockPlane();
  });
  // This panel ends with a newline after the center mode and has no gesture help, unlike the one
  // of the name card scene below.
  EXPECT_EQ(Panel(), "VIO Device Type: -\nTracking Status: -\nCenterMode: -\n");

  LoadBare<MotionTracking_ImageTarget::UIController>([](auto& c) { c.SwitchCenterMode(); });
  EXPECT_EQ(Panel(), std::string("VIO Device Type: -\nTracking Status: -\nCenterMode: -") + kFreeHelp);

  LoadBare<SurfaceTracking::UIController>([](auto& c) { c.SwitchCenterMode(); });
  EXPECT_EQ(Panel(), std::string("CenterMode: -") + kSurfaceHelp);
  LoadBare<SurfaceTracking_ImageTarget::UIController>([](auto& c) { c.SwitchCenterMode(); });
  EXPECT_EQ(Panel(), std::string("CenterMode: -") + kSurfaceHelp);

  LoadBare<MapBuilding_Sparse::MapBuilding_SparseSample>([](auto&) {});
  EXPECT_EQ(Panel(), std::string("VIO Device Type: -\nTracking Status: -\nSparse Point Cloud Count: -\nCube "
                                 "Location: -") +
                         kSparseHelp);

  // Two switches lead to the dense mesh and back, so the help expected below is again the one for
  // sparse points.
  LoadBare<MapBuilding_Sparse_Dense::MapBuilding_Sparse_DenseSample>([](auto& c) {
    c.SwitchMoveLocation();
    c.SwitchMoveLocation();
  });
  EXPECT_EQ(Panel(),
            std::string("VIO Device Type: -\nTracking Status: -\nSparse Point Cloud Count: -\nDense Mesh "
                        "Block Count: -\nCube Location: -") +
                kSparseHelp);
  // Checked before the ball game is loaded, because the taps there do log errors. Up to here no
  // demo may have logged one.
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());

  LoadBare<SpatialMap_Dense_BallGame::UIController>([](auto& c) {
    c.RenderMesh(false);
    c.TransparentMesh(true);
    c.TransparentMesh(false);
  });
  EXPECT_EQ(Panel(),
            "VIO Device Type: -\nTracking Status: -\nDense Mesh Block Count: -\nBall Count: 0/30\n\nGesture "
            "Instruction\n\tShoot Ball: Tap Screen");
  // Only the taps' complaint that there is no ball to shoot.
  for (const std::string& error : LoggedTexts(engine::LogLevel::Error))
    EXPECT_NE(error.find("no ball template"), std::string::npos) << error;
}

TEST_F(MissingPartsTest, AMissingNameCardLeavesTheSpecificTargetEmpty) {
  // The picture has to go before the scene is loaded, so that the image target never finds it.
  std::filesystem::remove(ShippedDataPath() / "tracking_demos" / "namecard.png");
  Load("MotionTracking_ImageTarget");
  auto& session = *Engine().FindObjectOfType<ar::ArSession>();
  // Camera is the mode from which one press leads to the specific target in a name card scene, so
  // a single press is enough.
  session.centerMode = ar::CenterMode::Camera;
  Press("SwitchCenterModeButton");
  EXPECT_EQ(session.centerMode, ar::CenterMode::SpecificTarget);
  // The mode changes with the press itself. The extra frames show that the demo goes on running in
  // that mode and writes it to the panel.
  StepFrames(3);
  EXPECT_NE(Panel().find("CenterMode: SpecificTarget"), std::string::npos);
}

}  // namespace
}  // namespace tracking_demos::testing
