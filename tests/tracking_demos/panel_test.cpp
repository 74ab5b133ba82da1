// The status panels of the seven demos, for every device, tracking status and center mode.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/debug_test.h"
#include "capture/lumo_camera_plane.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/ar_types.h"
#include "tests/tracking_demos/demo_fixture.h"

namespace tracking_demos::testing {
namespace {

using ar::CenterMode;
using ar::MotionTrackingDeviceType;
using ar::TrackingStatus;

// Each expected panel text is computed from one Setting alone and never read back from the running
// scene, so a panel that shows a stale value fails the comparison.
struct Setting {
  std::optional<MotionTrackingDeviceType> device;  // none: the phone has no motion tracking
  TrackingStatus status;
  CenterMode mode;
};

// Four device cases times three statuses give 12 settings. The mode is not crossed with them but
// runs along with the list, which keeps the number of scene loads low while modes 0 to 4 each turn
// up at least twice.
std::vector<Setting> AllSettings() {
  const std::optional<MotionTrackingDeviceType> devices[] = {
      std::nullopt, MotionTrackingDeviceType::MotionTracker, MotionTrackingDeviceType::ARKit,
      MotionTrackingDeviceType::ARCore};
  std::vector<Setting> settings;
  int mode = 0;
  for (const auto& device : devices) {
    for (TrackingStatus status :
         {TrackingStatus::NotTracking, TrackingStatus::Limited, TrackingStatus::Tracking}) {
      // The counter runs on across both loops. ARKit with Limited is the entry at index 2 * 3 + 1
      // = 7, so it gets mode 7 % 5 = 2. A counter restarted for each device would reach only modes
      // 0 to 2.
      settings.push_back({device, status, static_cast<CenterMode>(mode++ % 5)});
    }
  }
  return settings;
}

// Used only in failure messages, to tell which of the 12 settings broke.
std::string Describe(const Setting& s) {
  return std::string(s.device ? ar::Name(*s.device) : "no device") + ", " + std::string(ar::Name(s.status)) +
         ", " + std::string(ar::Name(s.mode));
}

// A missing device is shown as "-", while Describe spells it out as "no device".
std::string DeviceLine(const Setting& s) {
  return "VIO Device Type: " + std::string(s.device ? ar::Name(*s.device) : "-");
}
std::string StatusLine(const Setting& s) {
  return "Tracking Status: " + std::string(ar::Name(s.status));
}
std::string ModeLine(const Setting& s) {
  return "CenterMode: " + std::string(ar::Name(s.mode));
}
// The help texts begin without a line break. The blank line above them comes from the caller,
// because the text before it differs from scene to scene.
const char* kOwnHelp =
    "Gesture Instruction\n\tMove on Detected Plane: One Finger Move\n\tRotate: Two Finger Horizontal "
    "Move\n\tScale: Two Finger Pinch";
const char* kViewHelp =
    "Gesture Instruction\n\tMove in View: One Finger Move\n\tMove Near/Far: Two Finger Vertical "
    "Move\n\tRotate: "
    "Two Finger Horizontal Move\n\tScale: Two Finger Pinch";

class PanelTest : public DemoTest {
 protected:
  // Loads the scene under the setting and runs until the motion-tracking device has come.
  void LoadWith(const std::string& scene, const Setting& s) {
    // The call needs a type even when there is no device. MotionTracker then only fills the place,
    // and kNeverCreated keeps the device from appearing.
    Sim().SetMotionDevice(s.device.value_or(MotionTrackingDeviceType::MotionTracker),
                          s.device ? 1 : kNeverCreated);
    // Set before Load, so that the scene already sees this device and status in its first frame.
    Sim().SetWorldTrackingStatus(s.status);
    Load(scene);
    // The session belongs to the loaded scene, so the mode can only be set after Load, and has to
    // be set again after each one. The frames that follow give the panel time to show it.
    Engine().FindObjectOfType<ar::ArSession>()->centerMode = s.mode;
    StepFrames(4);
  }

  // Expected is a callable that turns a Setting into the full panel text. The scene is loaded
  // afresh for each setting, and a mismatch is recorded without stopping the loop, so one run
  // reports every setting that fails.
  template <class Expected>
  void CheckEverySetting(const std::string& scene, Expected expected) {
    for (const Setting& s : AllSettings()) {
      LoadWith(scene, s);
      EXPECT_EQ(Panel(), expected(s)) << scene << " with " << Describe(s);
    }
  }
};

TEST_F(PanelTest, MotionTrackingShowsTheGesturesOfItsDeviceOnceItExists) {
  CheckEverySetting("MotionTracking", [](const Setting& s) {
    const std::string head = DeviceLine(s) + "\n" + StatusLine(s) + "\n" + ModeLine(s) + "\n";
    // Without a device the text ends right after the line break of the mode line. With one, a
    // second line break makes the blank line and the help follows.
    if (!s.device) return head;
    return head + "\n" + (*s.device == MotionTrackingDeviceType::MotionTracker ? kOwnHelp : kViewHelp);
  });
}

TEST_F(PanelTest, MotionTrackingWithANameCardAlwaysShowsTheFreeGestures) {
  // Unlike in the plain scene, the help does not depend on the device: it is expected even when
  // the device is none.
  CheckEverySetting("MotionTracking_ImageTarget", [](const Setting& s) {
    return DeviceLine(s) + "\n" + StatusLine(s) + "\n" + ModeLine(s) + "\n\n" + kViewHelp;
  });
}

TEST_F(PanelTest, SurfaceTrackingShowsOnlyTheCenterModeAndItsGestures) {
  for (const char* scene : {"SurfaceTracking", "SurfaceTracking_ImageTarget"}) {
    CheckEverySetting(scene, [](const Setting& s) {
      return ModeLine(s) +
             "\n\nGesture Instruction\n\tMove on Surface: One Finger Move\n\tRotate: Two Finger Horizontal "
             "Move\n\tScale: Two Finger Pinch";
    });
  }
}

TEST_F(PanelTest, SparseMapBuildingCountsTheBuiltMapFromTheFirstFrame) {
  CheckEverySetting("MapBuilding_Sparse", [](const Setting& s) {
    // The cube has a location as soon as the status is not NotTracking, so Limited gives "Air"
    // just as Tracking does.
    const std::string where = s.status == TrackingStatus::NotTracking ? "-" : "Air";
    return DeviceLine(s) + "\n" + StatusLine(s) + "\nSparse Point Cloud Count: 0\nCube Location: " + where +
           "\n\nGesture Instruction\n\tMove to Sparse Spatial Map Point: One Finger Move\n\tScale: Two "
           "Finger Pinch";
  });
}

TEST_F(PanelTest, SparseAndDenseMapBuildingAddsTheMeshBlocks) {
  CheckEverySetting("MapBuilding_Sparse_Dense", [](const Setting& s) {
    const std::string where = s.status == TrackingStatus::NotTracking ? "-" : "Air";
    return DeviceLine(s) + "\n" + StatusLine(s) +
           "\nSparse Point Cloud Count: 0\nDense Mesh Block Count: 0\nCube Location: " + where +
           "\n\nGesture Instruction\n\tMove to Sparse Spatial Map Point: One Finger Move\n\tScale: Two "
           "Finger Pinch";
  });
}

TEST_F(PanelTest, BallGameCountsBlocksAndBalls) {
  // This panel has no mode line, so settings that differ only in mode would give the same text.
  CheckEverySetting("SpatialMap_Dense_BallGame", [](const Setting& s) {
    return DeviceLine(s) + "\n" + StatusLine(s) +
           "\nDense Mesh Block Count: 0\nBall Count: 0/30\n\nGesture Instruction\n\tShoot Ball: Tap Screen";
  });
}

// The line breaks inside the help text must change too, not just those between the status lines.
// The status is not set here, so the expected "Tracking" is what the simulator reports by default.
TEST_F(PanelTest, LinesAreJoinedByThePlatformsLineBreak) {
  Engine().Platform().SetPlatform(engine::RuntimePlatform::WindowsPlayer);
  Sim().SetMotionDevice(MotionTrackingDeviceType::MotionTracker, kNeverCreated);
  Load("MotionTracking");
  EXPECT_EQ(Panel(), "VIO Device Type: -\r\nTracking Status: Tracking\r\nCenterMode: WorldRoot\r\n");
  Load("SpatialMap_Dense_BallGame");
  EXPECT_EQ(Panel(),
            "VIO Device Type: -\r\nTracking Status: Tracking\r\nDense Mesh Block Count: 0\r\nBall Count: "
            "0/30\r\n\r\nGesture Instruction\r\n\tShoot Ball: Tap Screen");
}

TEST_F(PanelTest, EveryDemoStartsInWorldRootModeWithNoUiInTheMiddleOfTheScreenAndGoesBackToTheLauncher) {
  for (const char* scene : tracking_demos::kSceneNames) {
    Load(scene);
    EXPECT_EQ(Engine().FindObjectOfType<ar::ArSession>()->centerMode, CenterMode::WorldRoot) << scene;
    // A touch that starts on the UI is not meant for the scene, so a panel covering the centre
    // would block the demo's gestures there.
    EXPECT_FALSE(Engine().Service<ui::UiService>().IsOverUI(ScreenCentre())) << scene;
    EXPECT_NE(Engine().Find("Canvas/Back"), nullptr) << scene;
    EXPECT_NE(Engine().Find("AR Session/Main Camera/CameraPlane"), nullptr) << scene;
    EXPECT_EQ(Engine().FindObjectsOfType<DebugTest>().size(), 1u) << scene;
    EXPECT_EQ(Engine().FindObjectsOfType<LumoCameraPlane>().size(), 1u) << scene;
    Press("Back");
    // The launcher is looked for only after a frame has run, which lets the button's click take
    // effect.
    StepFrames();
    EXPECT_NE(Engine().Find("MainScene"), nullptr) << scene;
  }
}

}  // namespace
}  // namespace tracking_demos::testing
