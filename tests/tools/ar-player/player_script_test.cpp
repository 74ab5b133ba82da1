// The player's script in-process, on a small scene of its own: the grammar, the checks and waits, touches
// routed as a user's, and the sim commands.

#include "tools/ar-player/player_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "app/module_setup.h"
#include "platform/ar/map_cache.h"
#include "platform/ar/message_popup.h"
#include "platform/ar/sim/cloud_service_simulator.h"
#include "platform/ar/sim/dense_mesh_simulator.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/map_service_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/engine/camera.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/media/video_player.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/touch_gesture_controller.h"
#include "platform/ui/ui_service.h"
#include "tests/support/engine_fixture.h"
#include "tools/ar-player/scene_query.h"

namespace armod {
namespace {

using ::testing::HasSubstr;

// Runs script text through PlayerScript on a scene built in code and compares the result, the
// frame count, the three output streams and the state of the engine. BuildTestScene lays out one
// object for each situation the commands must tell apart, and Timeline changes some of them at a
// known frame. The fixture keeps one engine and one player for a whole test, so frames, popups and
// focus carry over from one Run to the next. Many expected numbers rest on the scene command
// having run exactly one frame.
constexpr const char* kSceneName = "PlayerTestScene";

// At its third frame: hides "Later", rewrites the status, queues a popup and tells the video to play; every
// GUI pass draws the frame count.
class Timeline : public engine::Script {
 public:
  // Filled in by BuildTestScene; OnFrame tests each of these before use.
  engine::Ref<engine::SceneObject> later;
  engine::Ref<ui::Text> status;
  engine::Ref<media::VideoPlayer> video;
  // Frames seen so far, also drawn as the label that the wait-label checks read.
  int frames = 0;

 protected:
  void OnFrame() override {
    // The count goes on past 3, so the changes below happen once and are not repeated.
    if (++frames != 3) return;
    if (later) later->SetActive(false);
    if (status) status->text = "Done";
    // The wait-popup checks look for this text, and the popup stream is expected to report it with
    // its 3 seconds.
    ar::MessagePopup::Of(GetEngine()).EnqueueMessage("Map saved", 3);
    if (video) video->Play();
  }
  void OnGui() override { GetEngine().Service<ui::ImmediateGui>().Label("frame " + std::to_string(frames)); }
};

// Creates a child whose rect is given in screen pixels from the lower left corner, even when it is
// nested. For a label with the same rect as its toggle, {20, 100, 200, 100}, the parent's minimum
// (20, 100) is taken off, which leaves the offsets (0, 0) and (200, 100).
engine::SceneObject& Element(engine::Engine& engine, const std::string& name, engine::SceneObject& parent,
                             ui::Rect rect) {
  engine::SceneObject& object = engine.CreateObject(name, &parent.GetTransform());
  auto* r = object.AddComponent<ui::RectTransform>();
  // With both anchors and the pivot on the parent's lower left corner, the offsets are plain
  // distances from that corner and do not depend on the parent's size.
  r->anchorMin = r->anchorMax = {0, 0};
  r->pivot = {0, 0};
  const ui::Rect parentRect = r->ParentRect();
  r->offsetMin = rect.Min() - parentRect.Min();
  r->offsetMax = rect.Max() - parentRect.Min();
  return object;
}

// Builds a toggle whose image fills the rect and takes the touches. Its state is not set here; the
// tests rely on a new toggle being on.
ui::Toggle& AddToggle(engine::Engine& engine, const std::string& name, engine::SceneObject& canvas,
                      ui::Rect rect, const std::string& label) {
  engine::SceneObject& object = Element(engine, name, canvas, rect);
  auto* image = object.AddComponent<ui::Image>();
  auto* toggle = object.AddComponentWith<ui::Toggle>([&](ui::Toggle& t) { t.targetGraphic = image; });
  // The label covers the whole toggle, so it must not be a raycast target, or it would take the
  // touch meant for the toggle behind it.
  Element(engine, "Label", object, rect).AddComponentWith<ui::Text>([&](ui::Text& t) {
    t.text = label;
    t.raycastTarget = false;
  });
  return *toggle;
}

// The UI sits on the left; the middle of the screen (540, 960) is free for the fingers on the cube.
void BuildTestScene(engine::Engine& engine, engine::Scene&) {
  // The camera keeps its default pose and looks along +Z, which puts the cube at (0, 0, 2) in the
  // middle of the screen.
  auto& cameraObject = engine.CreateObject("Main Camera");
  cameraObject.SetTag(engine::Camera::kMainCameraTag);
  auto* camera = cameraObject.AddComponent<engine::Camera>();

  auto& cube = engine.CreateObject("Cube");
  cube.GetTransform().SetPosition({0, 0, 2});
  cube.AddComponent<graphics::MeshRenderer>();
  // Both drag modes are off, so the pinch test sees only scaling; the drag test calls TurnOn again
  // with a mode of its own.
  cube.AddComponent<ui::TouchGestureController>()->TurnOn(
      &cube.GetTransform(), camera, ui::OneFingerDragMode::None, ui::TwoFingerDragMode::None, true, false);
  auto& later = engine.CreateObject("Later");
  // The URL names no existing file. The checks still expect "playing" after Play(), so they follow
  // what the player was told and not a decoded picture.
  auto* video = engine.CreateObject("Video").AddComponentWith<media::VideoPlayer>([](media::VideoPlayer& v) {
    v.source = media::VideoSource::Url;
    v.SetUrl("file:///no/such/video.mp4");
  });

  // The canvas needs its RectTransform before any child is made, because Element works out its
  // offsets from the parent's rect.
  auto& canvas = engine.CreateObject("Canvas");
  canvas.AddComponent<ui::Canvas>();
  canvas.AddComponent<ui::RectTransform>();
  AddToggle(engine, "OnToggle", canvas, {20, 100, 200, 100}, "Switch");
  // Stays visible and within reach but takes no input, which separates "shown" from "usable" in
  // the checks.
  AddToggle(engine, "LockedToggle", canvas, {20, 300, 200, 100}, "Locked").SetInteractable(false);
  AddToggle(engine, "CoveredToggle", canvas, {20, 500, 200, 100}, "Covered");
  // Created after CoveredToggle and so drawn above it. It spans x 0 to 260 and y 480 to 620, which
  // contains the toggle's 20 to 220 and 500 to 600.
  Element(engine, "Cover", canvas, {0, 480, 260, 140}).AddComponent<ui::Image>();
  // The toggle is built completely and then deactivated, so path searches still find it and its
  // label while the checks call both hidden.
  AddToggle(engine, "HiddenToggle", canvas, {20, 700, 200, 100}, "Hidden").Owner().SetActive(false);
  auto& field = Element(engine, "Field", canvas, {20, 900, 200, 100});
  // The field shows its content through this child, which starts empty and so gives the empty-text
  // check something to match.
  auto* fieldText = Element(engine, "Text", field, {20, 900, 200, 100}).AddComponent<ui::Text>();
  field.AddComponentWith<ui::InputField>([&](ui::InputField& f) { f.textComponent = fieldText; });
  auto* status =
      Element(engine, "Status", canvas, {20, 1100, 200, 100}).AddComponentWith<ui::Text>([](ui::Text& t) {
        // Two lines, so that the checks have to write and report the line break as an escape.
        t.text = "Ready\nSet";
        t.raycastTarget = false;
      });
  auto& list = Element(engine, "List", canvas, {20, 1300, 200, 300});
  // The three entries share name and rect, so only their order and their label text tell them
  // apart, which is what #N and =TEXT select by.
  for (const char* item : {"one", "two", "three"}) {
    auto& entry = Element(engine, "Item", list, {20, 1300, 200, 100});
    Element(engine, "Label", entry, {20, 1300, 200, 100}).AddComponentWith<ui::Text>([&](ui::Text& t) {
      t.text = item;
    });
  }
  // Starts at y = 2000, above the 1920 pixels of the screen; its centre is (20 + 100, 2000 + 50) =
  // (120, 2050).
  Element(engine, "Offscreen", canvas, {20, 2000, 200, 100}).AddComponent<ui::Image>();
  // The lambda refers to local variables of this function, so it has to run before the function
  // returns.
  engine.CreateObject("Timeline").AddComponentWith<Timeline>([&](Timeline& t) {
    t.later = &later;
    t.status = status;
    t.video = video;
  });
}

class PlayerScriptTest : public testing::EngineTest {
 protected:
  // The scene is only added to the build list here; nothing is built until a script loads it by
  // name.
  PlayerScriptTest() {
    sims_ = PrepareEngine(Engine(), "");
    Engine().AddSceneToBuild(kSceneName, BuildTestScene);
  }

  // Builds the player on first use and returns the same one afterwards, which is why Frames() adds
  // up over several Run calls in a test.
  PlayerScript& Player() {
    if (!player_) {
      PlayerOptions options;
      options.frameSeconds = kFrameSeconds;
      options.inspect = &inspect_;
      options.popups = &popups_;
      options.notes = &notes_;
      // The player advances the engine only through this callback, one Step per frame, with the
      // fixed frame time set above.
      player_.emplace(PlayerTarget{Engine(), sims_, [this](float delta) { Engine().Step(delta); }}, options,
                      [this](std::size_t from, const std::string& text) -> std::optional<std::size_t> {
                        // Searches the captured log from index `from` onwards and gives the index
                        // of the first entry that contains the text, or nothing if none does yet.
                        for (std::size_t i = from; i < Logged().size(); ++i) {
                          if (Logged()[i].text.find(text) != std::string::npos) return i;
                        }
                        return std::nullopt;
                      });
    }
    return *player_;
  }

  // Reads the text into lines and runs them. Line numbers in messages start at 1 again for each
  // call, while the frame count goes on.
  ScriptResult Run(const std::string& script) {
    std::istringstream in(script);
    return Player().Run(PlayerScript::ReadLines(in));
  }

  // The test scene, loaded and built; its timeline has run one frame.
  void LoadTestScene() { ASSERT_EQ(Run(std::string("scene ") + kSceneName).status, ScriptResult::Finished); }

  // Gives the component of the first object that matches the path, or null if no object does.
  template <class T>
  T* Component(const std::string& path) {
    const std::vector<engine::SceneObject*> found = FindAll(path);
    return found.empty() ? nullptr : found.front()->GetComponent<T>();
  }
  std::vector<engine::SceneObject*> FindAll(const std::string& path) {
    // The qualifier is needed because this member has the same name as the free function and would
    // otherwise hide it.
    return armod::FindAll(Engine(), ScenePath::Parse(path));
  }

  Simulators sims_;
  // Empty until Player() is first called.
  std::optional<PlayerScript> player_;
  // These three streams catch what the player would write for inspect, for popups and for its
  // notes, so that tests can compare the text.
  std::ostringstream inspect_;
  std::ostringstream popups_;
  std::ostringstream notes_;
};

TEST_F(PlayerScriptTest, ReadsGoodLinesAndRefusesBadOnesBeforeAnyFrame) {
  const std::string picture = std::string(ARMOD_TEST_DATA_DIR) + "/pictures/box.png";
  // These lines are checked but not run, so the objects, scenes and files most of them name need
  // not exist.
  const char* good[] = {
      "StartAR",
      "ModelChanged cube",
      "SaveToAlbom /tmp/x.jpg",
      "show cube",
      "hide cube",
      "frames 0",
      "tap 10 20.5",
      "tap @Canvas/OnToggle",
      "tap @Canvas/OnToggle:5,-7.5",
      "tap @\"Main Camera\"",
      "tap @Canvas/\"=Switch\":1,1",
      "tap @Main\\ Camera",
      "click 1 2",
      "click @Cube:0,10",
      "press Canvas/#1",
      "press List/=two",
      "press \"Canvas/=Switch\"",
      "press List/#2/Label",
      "fingers",
      "fingers 0 10 10",
      "fingers 0 1 2 3 @Cube",
      "drag 0 0 10 10 4",
      "drag @Cube @Cube:100,0 1",
      "type hello\\nworld\\t\\\\",
      "type",
      "type ",
      "backspace 3",
      "send Obj Op",
      "send \"AR Session\" Op an argument",
      "send Obj Op ",
      "scene ARScene",
      "expect Cube shown",
      "expect Cube hidden",
      "expect X absent",
      "expect X usable",
      "expect X unusable",
      "expect X on",
      "expect X off",
      "expect-text Status Ready\\nSet",
      "expect-text -c Status Set",
      "expect-text Field ",
      "expect-children List 3",
      "expect-video Video idle",
      "expect-video Video playing file:///a b.mp4",
      "expect-position Cube 0 0 2",
      "expect-position -l Cube 0 0 2 0.01",
      "wait Cube shown",
      "wait -n 0 Cube shown",
      "wait-text -n 5 -c Status Ready",
      "wait-text -c -n 5 Status Ready",
      "wait-video -n 2 Video paused",
      "wait-popup Map saved",
      "wait-popup -n 3 ",
      "wait-label -n 1 frame",
      "wait-log -n 2 x",
      "inspect Cube",
      "sim camera 1 2 3",
      "sim camera 1 2 3 0 90 0",
      "sim tracking Limited",
      "sim motion-device ARKit",
      "sim motion-device ARCore 5",
      "sim motion-device none",
      "sim plane -1.5",
      "sim planes-clear",
      "sim point 1 2 3",
      "sim points 0 0 0 1 1 1 50",
      "sim points 0 0 0 1 1 1 50 7",
      "sim points-wall 3",
      "sim points-clear",
      "sim floor -1 4",
      "sim surface 0 0 2 -90 0 0 1 2",
      "sim map-service latency 3",
      "sim map-service fail-host no network",
      "sim map-service fail-download ",
      "sim map-cache clear",
      "sim cloud-status ReachedAccessLimit",
      "sim cloud-status UnknownError server down",
      "sim cloud-latency 4",
  };
  // Each line is checked alone, so one refusal cannot hide another, and the failure text shows the
  // checker's own message.
  for (const char* line : good) {
    EXPECT_EQ(Player().Check({line}).status, ScriptResult::Finished)
        << line << ": " << Player().Check({line}).message;
  }
  // Kept out of the list because it needs a path known only at run time: the check opens the
  // picture and refuses one it cannot read. The script sees a backslash before the space, which
  // keeps "evil id" together as one argument.
  const std::string cloudAdd = "sim cloud-add ../../evil\\ id box " + picture;
  EXPECT_EQ(Player().Check({cloudAdd}).status, ScriptResult::Finished) << Player().Check({cloudAdd}).message;

  struct Bad {
    const char* line;
    // A part of the expected message; the text around it is free to change.
    const char* message;
  };
  const Bad bad[] = {
      {"explode", "unknown command 'explode'"},
      {"StartAR now", "StartAR takes no argument"},
      {"show", "needs a NAME"},
      {"tap here", "a POINT is X Y or @PATH[:DX,DY], not 'here'"},
      {"tap 10", "missing the Y of a POINT"},
      {"tap 10 20 30", "unexpected '30'"},
      {"tap @", "empty name"},
      {"tap @Cube:10", ":DX,DY"},
      {"tap @Cube:a,b", ":DX,DY"},
      {"tap @Cube:1,2:3,4", "one :DX,DY"},
      {"tap inf 2", "not 'inf'"},
      {"press", "missing a PATH"},
      {"press #1", "must start with a name"},
      {"press =OK", "must start with a name"},
      {"press A/#0", "is not #N"},
      {"press A/#x", "is not #N"},
      {"press A//B", "empty name"},
      {"press \"A B", "no closing quote"},
      {"expect A", "missing a STATE"},
      {"expect A glowing", "'glowing' is no STATE"},
      {"expect A shown now", "unexpected 'now'"},
      {"expect-children A", "missing the child count N"},
      {"expect-children A -1", "from 0"},
      {"expect-video A stopped", "no video STATE"},
      {"expect-position A 1 2", "missing Z"},
      {"expect-position A 1 2 x", "Z must be a number, not 'x'"},
      {"expect-position A 1 2 3 -1", "TOLERANCE must not be negative"},
      {"expect-position A 1 2 3 0.1 more", "unexpected 'more'"},
      {"type bad\\q", "unknown escape \\q"},
      {"type end\\", "lone backslash"},
      {"fingers 0", "missing a POINT"},
      {"fingers 0 1 1 0 2 2", "finger 0 is listed twice"},
      {"fingers -1 1 1", "finger ID"},
      {"drag 0 0 1 1", "missing the move count N"},
      {"drag 0 0 1 1 0", "move count N must be a whole number from 1"},
      {"backspace 0", "from 1"},
      {"frames -1", "from 0"},
      {"frames", "missing the frame count"},
      {"wait -n x A shown", "-n must be a whole number"},
      {"wait -n -1 A shown", "from 0"},
      {"wait-log", "needs a TEXT"},
      {"wait-log -n 5", "needs a TEXT"},
      {"send A", "missing an OPERATION"},
      {"scene", "missing a scene NAME"},
      {"inspect", "missing a PATH"},
      {"sim", "missing a sim COMMAND"},
      {"sim warp 1", "unknown sim command 'warp'"},
      {"sim camera 1 2", "missing Z (sim camera X Y Z [EX EY EZ])"},
      {"sim camera 1 2 3 4", "missing EY"},
      {"sim tracking Lost", "'Lost' is no tracking status (NotTracking, Limited, Tracking)"},
      {"sim motion-device Phone", "no motion device"},
      {"sim motion-device ARKit -2", "DELAY"},
      {"sim plane", "missing the height Y"},
      {"sim planes-clear now", "unexpected 'now'"},
      {"sim points 0 0 0 1 1 1", "missing the COUNT"},
      {"sim points-wall", "missing the depth D"},
      {"sim floor 0 -1", "SIZE must be positive"},
      {"sim surface 0 0 0 0 0 0 1", "missing the depth D"},
      {"sim surface 0 0 0 0 0 0 0 1", "must be positive"},
      {"sim map-service latency 0", "from 1"},
      {"sim map-service restart", "none of latency"},
      {"sim map-cache wipe", "map-cache takes clear"},
      {"sim cloud-add id", "missing the picture-source NAME"},
      {"sim cloud-add id name", "needs the PATH"},
      {"sim cloud-add id name no/such/picture.png", "cannot read the picture"},
      {"sim cloud-status Fine", "no cloud status"},
      {"sim cloud-latency 0", "from 1"},
  };
  for (const Bad& b : bad) {
    const ScriptResult result = Player().Check({"# a comment", "", b.line});
    EXPECT_EQ(result.status, ScriptResult::BadScript) << b.line;
    EXPECT_THAT(result.message, HasSubstr("line 3: ")) << b.line;
    EXPECT_THAT(result.message, HasSubstr(b.message)) << b.line;
  }
  // The first line is good and would run five frames, yet the bad second line must stop the script
  // before any of them.
  const ScriptResult result = Run("frames 5\nframes x\n");
  EXPECT_EQ(result.status, ScriptResult::BadScript);
  EXPECT_EQ(Player().Frames(), 0) << "a bad line stops the run before its first frame";
}

TEST_F(PlayerScriptTest, PathsFindNamesChildrenAndTexts) {
  LoadTestScene();
  struct Case {
    const char* path;
    std::size_t count;
    const char* first;  // the first match's parent name and name
  };
  // "Label" matches 7 objects: four toggles and three list entries have one each. "List/Label"
  // still finds 3 although an Item lies between, so a name matches at any depth below the one
  // before it. #N counts children from 1, which makes "List/#4" empty for three entries.
  // "List/=three" gives the Item and not the label that holds the text.
  const Case cases[] = {
      {"Cube", 1, "/Cube"},
      {"Label", 7, "OnToggle/Label"},
      {"Canvas/Label", 7, "OnToggle/Label"},
      {"List/Label", 3, "Item/Label"},
      {"List/#2/Label", 1, "Item/Label"},
      {"List/#4", 0, ""},
      {"List/=three", 1, "List/Item"},
      {"List/=three/Label", 1, "Item/Label"},
      {"List/=four", 0, ""},
      {"Canvas/=Hidden", 1, "Canvas/HiddenToggle"},
      {"Canvas/HiddenToggle/Label", 1, "HiddenToggle/Label"},
      {"Main Camera", 1, "/Main Camera"},
      {"Nothing", 0, ""},
      {"Cube/Label", 0, ""},
  };
  for (const Case& c : cases) {
    const std::vector<engine::SceneObject*> found = FindAll(c.path);
    EXPECT_EQ(found.size(), c.count) << c.path;
    if (found.empty()) continue;
    // A root object has no parent, so its expected text starts with the slash, as in "/Cube".
    const engine::SceneObject* parent = found.front()->Parent();
    EXPECT_EQ((parent ? parent->Name() : "") + "/" + found.front()->Name(), c.first) << c.path;
  }
  // Selecting by text and by number must lead to the very same object, not just to one of the same
  // name.
  EXPECT_EQ(FindAll("List/=three").front(), FindAll("List/#3").front());
}

TEST_F(PlayerScriptTest, ChecksAndWaitsAnswerTrueAndFalse) {
  LoadTestScene();
  struct Case {
    const char* line;
    ScriptResult::Status status;
    const char* message;
  };
  // The timeline changes things at its third frame; the scene's load ran its first.
  const Case beforeChange[] = {
      {"expect Cube shown", ScriptResult::Finished, ""},
      {"expect Cube hidden", ScriptResult::CheckFailed, "expected Cube hidden, found shown"},
      {"expect Nothing absent", ScriptResult::Finished, ""},
      {"expect Cube absent", ScriptResult::CheckFailed, "found shown"},
      {"expect Nothing shown", ScriptResult::CheckFailed, "found absent"},
      {"expect Canvas/HiddenToggle hidden", ScriptResult::Finished, ""},
      {"expect Canvas/HiddenToggle/Label hidden", ScriptResult::Finished, ""},
      {"expect Canvas/Cover shown", ScriptResult::Finished, ""},
      {"expect Canvas/OnToggle usable", ScriptResult::Finished, ""},
      {"expect Canvas/LockedToggle unusable", ScriptResult::Finished, ""},
      {"expect Canvas/HiddenToggle unusable", ScriptResult::Finished, ""},
      {"expect Canvas/LockedToggle usable", ScriptResult::CheckFailed, "found unusable"},
      {"expect Cube usable", ScriptResult::CheckFailed, "found no control on it"},
      {"expect Canvas/OnToggle on", ScriptResult::Finished, ""},
      {"expect Canvas/OnToggle off", ScriptResult::CheckFailed, "found on"},
      {"expect Canvas/Status off", ScriptResult::CheckFailed, "no toggle on it"},
      {"expect-text Canvas/Status Ready\\nSet", ScriptResult::Finished, ""},
      {"expect-text Canvas/Status Ready", ScriptResult::CheckFailed,
       "reading \"Ready\", found \"Ready\\nSet\""},
      {"expect-text -c Canvas/Status Set", ScriptResult::Finished, ""},
      {"expect-text -c Canvas/Status Go", ScriptResult::CheckFailed, "containing \"Go\""},
      {"expect-text Canvas/OnToggle Switch", ScriptResult::Finished, ""},
      {"expect-text Canvas/Field ", ScriptResult::Finished, ""},
      {"expect-text Cube x", ScriptResult::CheckFailed, "no text on it"},
      {"expect-text Nothing x", ScriptResult::CheckFailed, "found absent"},
      {"expect-children Canvas/List 3", ScriptResult::Finished, ""},
      {"expect-children Canvas/List 2", ScriptResult::CheckFailed,
       "expected Canvas/List with 2 children, found 3 children"},
      {"expect-children Cube 0", ScriptResult::Finished, ""},
      {"expect-video Video idle", ScriptResult::Finished, ""},
      {"expect-video Video idle file:///no/such/video.mp4", ScriptResult::Finished, ""},
      {"expect-video Video idle file:///other.mp4", ScriptResult::CheckFailed,
       "found idle at \"file:///no/such/video.mp4\""},
      {"expect-video Video playing", ScriptResult::CheckFailed, "found idle"},
      {"expect-video Cube idle", ScriptResult::CheckFailed, "no video player on it"},
      {"expect-position Cube 0 0 2", ScriptResult::Finished, ""},
      {"expect-position -l Cube 0 0.0009 2", ScriptResult::Finished, ""},
      {"expect-position Cube 0 0.002 2", ScriptResult::CheckFailed,
       "expected Cube at 0 0.002 2 (within 0.001), found 0 0 2"},
      {"expect-position Cube 0.05 0 2 0.1", ScriptResult::Finished, ""},
      {"expect-position Nothing 0 0 0", ScriptResult::CheckFailed, "found absent"},
      {"wait -n 0 Cube shown", ScriptResult::Finished, ""},
      {"wait -n 0 Later hidden", ScriptResult::CheckFailed,
       "expected Later hidden within 0 frames, found shown"},
      {"wait-label -n 0 frame 1", ScriptResult::Finished, ""},
      {"wait-popup -n 0 Map saved", ScriptResult::CheckFailed, "found the last no popup"},
  };
  // No row here may run a frame, or Timeline would reach its third one early and the later rows
  // would see changed objects. That holds for the -n 0 waits too, which look once and give up. The
  // position rows test the default tolerance of 0.001 from both sides: 0.0009 passes and 0.002
  // fails.
  for (const Case& c : beforeChange) {
    const ScriptResult result = Run(c.line);
    EXPECT_EQ(result.status, c.status) << c.line << ": " << result.message;
    EXPECT_THAT(result.message, HasSubstr(c.message)) << c.line;
  }
  EXPECT_EQ(Player().Frames(), 1) << "checks and -n 0 waits run no frame";

  // The order matters. The first wait brings the scene to frame 3, and the -n 0 rows after it look
  // at that same frame. The first wait-popup uses the popup up, so the second one for the same
  // text finds nothing new, runs its 4 frames and reports the old text as the last.
  const Case changing[] = {
      {"wait -n 5 Later hidden", ScriptResult::Finished, ""},
      {"wait-text -n 0 Canvas/Status Done", ScriptResult::Finished, ""},
      {"wait-video -n 0 Video playing", ScriptResult::Finished, ""},
      {"wait-video -n 0 Video playing file:///no/such/video.mp4", ScriptResult::Finished, ""},
      {"wait-popup -n 0 saved", ScriptResult::Finished, ""},
      {"wait-label -n 0 frame 3", ScriptResult::Finished, ""},
      {"wait-popup -n 4 saved", ScriptResult::CheckFailed, "within 4 frames, found the last \"Map saved\""},
      {"wait-label -n 2 frame 99", ScriptResult::CheckFailed, "found \"frame 9\""},
      {"wait-text -n 3 -c Canvas/Status Ready", ScriptResult::CheckFailed, "within 3 frames, found \"Done\""},
  };
  for (const Case& c : changing) {
    const ScriptResult result = Run(c.line);
    EXPECT_EQ(result.status, c.status) << c.line << ": " << result.message;
    EXPECT_THAT(result.message, HasSubstr(c.message)) << c.line;
  }
  // The first wait stops at frame 3 although it may run 5 more. The three failing waits use up
  // their limits: 4 frames lead to 7, 2 lead to 9, which is why the label reads "frame 9", and 3
  // lead to 12.
  EXPECT_EQ(Player().Frames(), 3 + 4 + 2 + 3) << "a wait stops at the frame its check holds";
  // One line in all, although several waits asked about the popup.
  EXPECT_EQ(popups_.str(), "{\"seconds\":3,\"text\":\"Map saved\"}\n");
}

TEST_F(PlayerScriptTest, TouchesReachOnlyWhatAUserCouldTouch) {
  LoadTestScene();
  // OnToggle is 200 by 100 pixels, so its centre lies 100 from the sides and 50 from the top and
  // bottom. The press switches it off, the tap at 90,40 is still inside and switches it on, and
  // the tap at 110,0 is outside and changes nothing. Pressing LockedToggle counts as a success,
  // because press asks whether the spot can be reached and not whether the control reacts.
  const ScriptResult result =
      Run("tap @Canvas/CoveredToggle\n"
          "press Canvas/LockedToggle\n"
          "press Canvas/OnToggle\n"
          "expect Canvas/OnToggle off\n"
          "tap @Canvas/OnToggle:90,40\n"
          "expect Canvas/OnToggle on\n"
          "tap @Canvas/OnToggle:110,0\n"
          "expect Canvas/OnToggle on\n");
  EXPECT_EQ(result.status, ScriptResult::Finished) << result.message;
  EXPECT_TRUE(Component<ui::Toggle>("Canvas/CoveredToggle")->IsOn()) << "the cover above it takes the tap";
  EXPECT_TRUE(Component<ui::Toggle>("Canvas/LockedToggle")->IsOn()) << "a control that is not interactable";

  // press fails on what a user cannot reach; tap @PATH is the raw touch.
  const struct {
    // A script of one line, run on the player that has already done the touches above.
    const char* script;
    const char* message;
  } unreachable[] = {
      {"press Canvas/CoveredToggle\n",
       "line 1: Canvas/CoveredToggle cannot be pressed: 'Cover' is on top of its centre"},
      {"press Canvas/Offscreen\n",
       "line 1: Canvas/Offscreen cannot be pressed: its centre (120, 2050) is off the "
       "1080x1920 screen"},
  };
  for (const auto& u : unreachable) {
    const ScriptResult refused = Run(u.script);
    EXPECT_EQ(refused.status, ScriptResult::CheckFailed);
    EXPECT_THAT(refused.message, HasSubstr(u.message));
  }
  // A refused press must not have touched the toggle on the way.
  EXPECT_TRUE(Component<ui::Toggle>("Canvas/CoveredToggle")->IsOn());

  const ScriptResult hidden = Run("press Canvas/HiddenToggle\n");
  EXPECT_EQ(hidden.status, ScriptResult::CheckFailed);
  EXPECT_THAT(hidden.message,
              HasSubstr("line 1: expected Canvas/HiddenToggle shown to press it, found hidden"));
  // A good first line shows that the message carries the number of the line that failed and not
  // the number of the run.
  const ScriptResult absent = Run("frames 1\npress Canvas/Missing\n");
  EXPECT_THAT(absent.message, HasSubstr("line 2: expected Canvas/Missing shown to press it, found absent"));
  // A tap at an unknown object is a failed check and not a bad script, since only the running
  // scene can tell whether the path matches.
  const ScriptResult nowhere = Run("tap @Nothing:1,1\n");
  EXPECT_EQ(nowhere.status, ScriptResult::CheckFailed);
  EXPECT_THAT(nowhere.message, HasSubstr("no object at Nothing"));
}

TEST_F(PlayerScriptTest, KeysGoToTheFieldAPressFocused) {
  LoadTestScene();
  // The first type has no focused field: its text is dropped with a note and the script goes on.
  // After the press, "héllo", a tab and "world" make 11 characters, and taking 9 away leaves "hé".
  // The last type writes an escaped backslash, which adds a single one.
  const ScriptResult result =
      Run("type lost\n"
          "press Canvas/Field\n"
          "type héllo\\tworld\n"
          "backspace 9\n"
          "type \\\\\n"
          "expect-text Canvas/Field hé\\\\\n");
  EXPECT_EQ(result.status, ScriptResult::Finished) << result.message;
  // The accented letter is two bytes in UTF-8, so this result also shows that backspace removes
  // characters and not bytes.
  EXPECT_EQ(Component<ui::InputField>("Canvas/Field")->GetText(), "h\xC3\xA9\\");
  EXPECT_THAT(notes_.str(), HasSubstr("line 1: no input field has the focus"));
}

TEST_F(PlayerScriptTest, TwoFingersPinchTheCubeThroughTheGestureController) {
  LoadTestScene();
  // Each fingers line lists all the fingers that are down, so leaving finger 1 out lifts it and an
  // empty list lifts the rest. Both pairs are centred on (540, 960), where the cube is.
  const ScriptResult result =
      Run("fingers 0 440 960 1 640 960\n"
          "frames 3\n"
          "fingers 0 340 960 1 740 960\n"
          "fingers 0 340 960\n"
          "fingers\n"
          "frames 1\n");
  EXPECT_EQ(result.status, ScriptResult::Finished) << result.message;
  EXPECT_NEAR(Engine().Find("Cube")->GetTransform().LocalScale().x, 2.0f, 1e-4f)
      << "the fingers went from 200 to 400 pixels apart";
  // No finger may stay down after the script, or later touches would be taken as part of the same
  // gesture.
  EXPECT_EQ(Engine().GetInput().TouchCount(), 0);
}

TEST_F(PlayerScriptTest, DragMovesOneFingerInEvenSteps) {
  LoadTestScene();
  auto* cube = Engine().Find("Cube")->GetComponent<ui::TouchGestureController>();
  // Replaces the settings from BuildTestScene, where one-finger drags do nothing.
  cube->TurnOn(&cube->GetTransform(), nullptr, ui::OneFingerDragMode::Free, ui::TwoFingerDragMode::None,
               false, false);
  // The cube's place is compared in screen pixels before and after, so the result can be held
  // directly against the offset in the script.
  const engine::Vector2 before(Engine().MainCamera()->WorldToScreenPoint(cube->GetTransform().Position()));
  // The way of 100 by -50 pixels is split into 4 moves of 25 by -12.5 each.
  const ScriptResult result = Run("drag @Cube @Cube:100,-50 4\n");
  EXPECT_EQ(result.status, ScriptResult::Finished) << result.message;
  // One frame for loading the scene and six for the drag, two more than its 4 moves.
  EXPECT_EQ(Player().Frames(), 1 + 6);
  const engine::Vector2 after(Engine().MainCamera()->WorldToScreenPoint(cube->GetTransform().Position()));
  EXPECT_NEAR(after.x - before.x, 100, 0.01f);
  EXPECT_NEAR(after.y - before.y, -50, 0.01f);
}

TEST_F(PlayerScriptTest, InspectWritesOneJsonLine) {
  LoadTestScene();
  // Three different values, so that a mixed-up axis would show, and one fraction to test how
  // numbers are written.
  Engine().Find("Cube")->GetTransform().SetLocalScale({1, 0.5f, 2});
  const ScriptResult result =
      Run("inspect Cube\n"
          "inspect Canvas/LockedToggle\n"
          "inspect Video\n"
          "inspect Canvas/Status\n"
          "inspect Nothing\n");
  EXPECT_EQ(result.status, ScriptResult::Finished) << result.message;
  // Each inspect writes one line, in script order, so five reads match the five commands above.
  std::istringstream lines(inspect_.str());
  std::string cube, toggle, video, status, nothing;
  std::getline(lines, cube);
  std::getline(lines, toggle);
  std::getline(lines, video);
  std::getline(lines, status);
  std::getline(lines, nothing);
  // The whole line is compared, which fixes the order of the keys and the number format: 0.5 keeps
  // its fraction and 2 is written without one.
  EXPECT_EQ(cube,
            "{\"line\":1,\"frame\":1,\"path\":\"Cube\",\"count\":1,\"active\":true,\"activeSelf\":true,"
            "\"position\":[0,0,2],\"rotation\":[0,0,0],\"localPosition\":[0,0,2],\"scale\":[1,0.5,2],"
            "\"renderer\":true}");
  EXPECT_THAT(toggle, HasSubstr("\"colour\":[1,1,1,1],\"interactable\":false,\"isOn\":true"));
  EXPECT_THAT(video, HasSubstr("\"video\":{\"state\":\"idle\",\"url\":\"file:///no/such/video.mp4\"}"));
  EXPECT_THAT(status, HasSubstr("\"text\":\"Ready\\nSet\",\"colour\":[0,0,0,1]"));
  // A missing object is an answer and no failure: the line gives a count of 0 and leaves out the
  // fields that need an object.
  EXPECT_EQ(nothing, "{\"line\":5,\"frame\":1,\"path\":\"Nothing\",\"count\":0}");
}

TEST_F(PlayerScriptTest, SimCommandsChangeTheSimulatedDevice) {
  ar::sim::DeviceSimulator& device = *sims_.device;
  // No scene is loaded in this test, because the sim commands act on the simulators and need no
  // objects.
  ASSERT_EQ(
      Run("sim camera 1 2 3 0 90 0\nsim tracking Limited\nsim motion-device ARKit 5\nsim plane 0.5\n").status,
      ScriptResult::Finished);
  EXPECT_EQ(device.CameraPose().position, engine::Vector3(1, 2, 3));
  // The dot product of two unit quaternions is 1 when they describe the same rotation, which
  // allows for small rounding differences.
  EXPECT_NEAR(glm::dot(device.CameraPose().rotation, engine::EulerToQuaternion({0, 90, 0})), 1, 1e-6f);
  EXPECT_EQ(device.WorldTrackingStatus(), ar::TrackingStatus::Limited);
  EXPECT_EQ(device.MotionDeviceType(), ar::MotionTrackingDeviceType::ARKit);
  EXPECT_EQ(device.MotionDeviceDelayFrames(), 5);
  EXPECT_TRUE(device.MotionDeviceSupported());
  // A ray straight down from y = 1 must meet the plane at 0.5 once; after planes-clear the same
  // ray meets nothing.
  ASSERT_EQ(device.RayHitHorizontalPlanes({0, 1, 0}, {0, -1, 0}).size(), 1u);
  EXPECT_EQ(device.RayHitHorizontalPlanes({0, 1, 0}, {0, -1, 0})[0].y, 0.5f);
  ASSERT_EQ(Run("sim motion-device none\nsim planes-clear\nsim camera 0 0 0\n").status,
            ScriptResult::Finished);
  EXPECT_FALSE(device.MotionDeviceSupported());
  EXPECT_TRUE(device.RayHitHorizontalPlanes({0, 1, 0}, {0, -1, 0}).empty());
  // A camera command without angles sets the identity rotation and does not keep the 90 degrees
  // from before.
  EXPECT_EQ(device.CameraPose().rotation, engine::Quaternion(1, 0, 0, 0));
  ASSERT_EQ(Run("sim motion-device MotionTracker\n").status, ScriptResult::Finished);
  EXPECT_TRUE(device.MotionDeviceSupported());
  // Without a DELAY the command goes back to 2 frames and does not keep the 5 set earlier.
  EXPECT_EQ(device.MotionDeviceDelayFrames(), 2);

  ar::sim::PointField& points = *sims_.points;
  ASSERT_EQ(Run("sim point 1 2 3\n").status, ScriptResult::Finished);
  EXPECT_EQ(points.Points(), (std::vector<engine::Vector3>{{1, 2, 3}}));
  ASSERT_EQ(Run("sim points 0 0 0 1 1 1 50 7\n").status, ScriptResult::Finished);
  // The new points join the single one from the line before: 1 + 50.
  EXPECT_EQ(points.Count(), 51u);
  // A second field filled with the same box, count and seed must give the same points. The
  // comparison starts at the second element, because the first came from "sim point".
  ar::sim::PointField same(device);
  same.ScatterInBox({0, 0, 0}, {1, 1, 1}, 50, 7);
  EXPECT_EQ(std::vector<engine::Vector3>(points.Points().begin() + 1, points.Points().end()), same.Points());
  ASSERT_EQ(Run("sim points-clear\nsim points-wall 3\n").status, ScriptResult::Finished);
  // The wall runs from -2 to 2 on both axes in steps of 0.05, so each row has 4 / 0.05 + 1 = 81
  // points.
  ASSERT_EQ(points.Count(), 81u * 81u);
  EXPECT_EQ(points.Points().front(), engine::Vector3(-2, -2, 3));
  EXPECT_NEAR(points.Points().back().x, 2, 1e-5f);
  EXPECT_NEAR(points.Points().back().y, 2, 1e-5f);
  EXPECT_NEAR(points.Points()[1].x - points.Points()[0].x, 0.05f, 1e-6f);

  // The camera at the origin looks along +Z; a wall facing it at 2 m and a floor below are seen.
  ASSERT_EQ(Run("sim surface 0 0 2 -90 0 0 1 1\nframes 1\n").status, ScriptResult::Finished);
  // Cells of 0.5 m cut the square into 2 by 2 blocks.
  EXPECT_EQ(sims_.denseMesh->Blocks().size(), 4u) << "a 1 m square in 0.5 m cells";
  ASSERT_EQ(Run("sim floor -1 6\nframes 1\n").status, ScriptResult::Finished);
  // Only growth is checked, since the number of floor blocks depends on how much of the floor the
  // camera sees.
  EXPECT_GT(sims_.denseMesh->Blocks().size(), 4u);

  ASSERT_EQ(Run("sim map-service latency 7\nsim cloud-latency 4\n").status, ScriptResult::Finished);
  EXPECT_EQ(sims_.mapService->LatencyFrames(), 7);
  EXPECT_EQ(sims_.cloud->LatencyFrames(), 4);

  // The latency goes down from 7 to 1 here, so that the three frames below are enough for the
  // answer to arrive.
  ASSERT_EQ(Run("sim map-service fail-download the map is gone\nsim map-service latency 1\n").status,
            ScriptResult::Finished);
  // Stays empty until the callback runs, so the ASSERT after the frames tells a missing answer
  // from a failed one.
  std::optional<ar::MapServiceResult> download;
  sims_.mapService->Download("abc", [&](ar::MapServiceResult r) { download = std::move(r); });
  StepFrames(3);
  ASSERT_TRUE(download);
  EXPECT_FALSE(download->success);
  EXPECT_EQ(download->error, "the map is gone");

  // The words after fail-host come back as the error text, and here the failure meets the hosting
  // side instead of the download.
  ASSERT_EQ(Run("sim map-service fail-host no network\n").status, ScriptResult::Finished);
  std::optional<ar::MapServiceResult> host;
  sims_.mapService->Host({"room", {{0, 0, 1}}, std::nullopt},
                         [&](ar::MapServiceResult r) { host = std::move(r); });
  StepFrames(3);
  ASSERT_TRUE(host);
  EXPECT_EQ(host->error, "no network");

  ar::MapCache cache(Engine());
  ar::SparseMapPayload map;
  map.id = "cached-map";
  cache.Write(map);
  // The map must be readable first, or its absence after the clear would prove nothing.
  ASSERT_TRUE(cache.Read("cached-map"));
  ASSERT_EQ(Run("sim map-cache clear\n").status, ScriptResult::Finished);
  EXPECT_FALSE(cache.Read("cached-map"));

  const std::string picture = std::string(ARMOD_TEST_DATA_DIR) + "/pictures/box.png";
  ASSERT_EQ(Run("sim cloud-add ../../evil\\ id box " + picture + "\n").status, ScriptResult::Finished);
  ASSERT_EQ(sims_.cloud->Library().size(), 1u);
  // The id is kept exactly as written, dots and slashes included; only the escape before the space
  // is gone.
  EXPECT_EQ(sims_.cloud->Library()[0]->UniqueId(), "../../evil id");
  EXPECT_EQ(sims_.cloud->Library()[0]->Name(), "box");
  EXPECT_FALSE(sims_.cloud->Library()[0]->Picture().Empty());

  // The latency of 4 set earlier would outlast the three frames below, so it is lowered to 1
  // first. The words after the status become the error message of the answer.
  ASSERT_EQ(Run("sim cloud-latency 1\nsim cloud-status ReachedAccessLimit too many\n").status,
            ScriptResult::Finished);
  std::optional<ar::CloudRecognizationResult> answer;
  sims_.cloud->Resolve({}, [&](ar::CloudRecognizationResult r) { answer = std::move(r); });
  StepFrames(3);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, ar::CloudStatus::ReachedAccessLimit);
  EXPECT_EQ(answer->errorMessage, std::optional<std::string>("too many"));
  EXPECT_FALSE(answer->target);
}

TEST_F(PlayerScriptTest, SendAndSceneRunOneFrameEach) {
  // Neither the operation "Nothing" nor the unknown scene stops the script; the missing scene
  // shows up only in the engine's log. Four lines at one frame each give the count of 4.
  const ScriptResult result = Run(std::string("scene ") + kSceneName +
                                  "\nsend Cube Nothing\nsend Cube Nothing some text\nscene NoSuchScene\n");
  EXPECT_EQ(result.status, ScriptResult::Finished) << result.message;
  EXPECT_EQ(Player().Frames(), 4);
  EXPECT_THAT(LoggedTexts(),
              ::testing::Contains("LoadScene: no scene named 'NoSuchScene' in the build list"));
}

TEST_F(PlayerScriptTest, HelpNamesEveryCommand) {
  const std::string help = PlayerScript::CommandHelp();
  // The leading spaces belong to the expected text, so a name that appears only inside another
  // command's description does not count.
  for (const PlayerCommand& c : PlayerScript::Commands())
    EXPECT_THAT(help, HasSubstr(std::string("  ") + c.name)) << c.name;
  for (const PlayerCommand& c : PlayerScript::SimCommands())
    EXPECT_THAT(help, HasSubstr(std::string("  sim ") + c.name)) << c.name;
  // One line per command and no others, so with the checks above a command without help, or help
  // left over from a removed one, changes the count. The cast gives both sides a signed type for
  // the comparison.
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'),
            static_cast<long>(PlayerScript::Commands().size() + PlayerScript::SimCommands().size()));
}

}  // namespace
}  // namespace armod
