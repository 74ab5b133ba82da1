// Prop placement in the edit view, on the simulator's wall of map points two metres in front of the
// camera: making props from a cell, selecting them by a tap, moving them freely or along the map, their
// videos, and deleting them.

#include "sparse_map_editor/dragger.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/camera.h"
#include "platform/engine/transform.h"
#include "platform/media/video_player.h"
#include "platform/physics/collider.h"
#include "platform/ui/image.h"
#include "platform/ui/toggle.h"
#include "platform/ui/touch_gesture_controller.h"
#include "sparse_map_editor/prop_cell_controller.h"
#include "sparse_map_editor/prop_collection.h"
#include "sparse_map_editor/video_player_agent.h"
#include "tests/sparse_map_editor/editor_fixture.h"
#include "tests/support/vector_near.h"

namespace SpatialMap_SparseSpatialMap::testing {
namespace {

using PropInfo = MapMeta::PropInfo;
using Ref = engine::Ref<engine::SceneObject>;
constexpr int kCube = 0;
constexpr int kVideo = 1;
constexpr float kWallZ = 2.0f;

class DraggerTest : public EditorTest {
 protected:
  // The edit view of a stored map, localised, with the dragger on the session; every prop made or deleted
  // is recorded.
  void OpenEditView(std::vector<PropInfo> props = {}) {
    StoreMap("Room", std::move(props));
    Load();
    Press("MapGrid/=Room");
    Press("Edit");
    ASSERT_TRUE(StepUntilPopup("Localized map {name = Room}"));
    createdConnection_ = Drag().CreateObject.Connect([this](Ref obj) { created_.push_back(obj); });
    deletedConnection_ = Drag().DeleteObject.Connect([this](Ref obj) { deleted_.push_back(obj); });
  }

  Dragger& Drag() { return Get<Dragger>("EditView/PropDragger"); }
  // The grid's cell of that template.
  PropCellController& Cell(int templet) {
    const std::string name = PropCollection::Instance.Get(Engine())->Templets.at(templet).Object->Name();
    return Get<PropCellController>("PropGrid/Cell" + name);
  }
  engine::Vector2 CellAt(int templet) { return CentreOf("PropGrid/" + Cell(templet).Owner().Name()); }
  engine::SceneObject& FreeMoveControl() { return *Drag().FreeMove; }
  ui::Toggle& VideoToggle() { return *Drag().VideoPlayable; }

  engine::Vector2 ScreenOf(engine::Vector3 world) {
    return engine::Vector2(Engine().MainCamera()->WorldToScreenPoint(world));
  }
  // The screen point of a spot on the wall.
  engine::Vector2 Wall(float x, float y) { return ScreenOf({x, y, kWallZ}); }
  // Off the wall and off the UI.
  engine::Vector2 Empty() { return Wall(0.6f, 0.5f); }
  std::optional<engine::Vector3> HitAt(engine::Vector2 screen) {
    return Manager().Session().Get()->HitTestOne(
        {screen.x / static_cast<float>(Engine().GetScreen().Width()),
         screen.y / static_cast<float>(Engine().GetScreen().Height())});
  }

  // Presses the template's cell, drags onto the wall at that spot and releases there.
  engine::SceneObject* Place(int templet, engine::Vector2 at) {
    PressFinger(0, CellAt(templet));
    StepFrames();
    engine::SceneObject* made = Drag().Candidate();
    MoveFinger(0, at);
    StepFrames();
    ReleaseFinger(0);
    StepFrames();
    return made;
  }
  using EditorTest::CentreOf;
  engine::Vector2 CentreOf(const engine::SceneObject& prop) {
    return ScreenOf(prop.GetTransform().Position());
  }

  VideoPlayerAgent& Agent(const engine::SceneObject& prop) {
    return *prop.GetComponentInChildren<VideoPlayerAgent>(true);
  }

  std::vector<Ref> created_;
  std::vector<Ref> deleted_;

 private:
  engine::Connection createdConnection_;
  engine::Connection deletedConnection_;
};

TEST_F(DraggerTest, APropDroppedOnTheMapStandsOnItsHitPointAndIsSelectedAtOnce) {
  OpenEditView();
  engine::SceneObject& freeMove = FreeMoveControl();
  ASSERT_TRUE(freeMove.ActiveSelf());
  // The finger on the cell: the new prop waits, hidden, while its picture follows the finger.
  PressFinger(0, CellAt(kCube));
  StepFrames();
  engine::SceneObject* made = Drag().Candidate();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name(), "Cube") << "exactly the template's name";
  EXPECT_FALSE(made->ActiveSelf());
  EXPECT_TRUE(Drag().Dummy()->Enabled());
  EXPECT_EQ(Drag().Dummy()->picture.Get(), Cell(kCube).Templet().Icon.Get());
  EXPECT_EQ(Drag().Dummy()->color, engine::kWhite);
  EXPECT_EQ(Drag().GetComponent<ui::RectTransform>()->Size(),
            Cell(kCube).GetComponent<ui::RectTransform>()->Size());
  EXPECT_FALSE(freeMove.ActiveSelf()) << "hidden while a prop is made";

  // Over the map it shows on the point under the finger, half its height above it.
  const engine::Vector2 at = Wall(0.08f, 0.08f);
  MoveFinger(0, at);
  StepFrames();
  EXPECT_TRUE(made->ActiveSelf());
  EXPECT_FALSE(Drag().Dummy()->Enabled());
  const std::optional<engine::Vector3> hit = HitAt(at);
  ASSERT_TRUE(hit);
  armod::testing::ExpectVectorNear(*hit + engine::Vector3(0, 0.1f, 0), made->GetTransform().Position(),
                                   1e-5f);
  EXPECT_LT(glm::distance(at, Drag().GetComponent<ui::RectTransform>()->ScreenPosition()), 1e-3f);

  ReleaseFinger(0);
  StepFrames();
  ASSERT_EQ(created_.size(), 1u);
  EXPECT_EQ(created_[0].Get(), made);
  EXPECT_EQ(Drag().Candidate(), nullptr);
  EXPECT_EQ(Drag().Selection(), made);
  EXPECT_FALSE(Drag().Dummy()->Enabled());
  EXPECT_TRUE(freeMove.ActiveSelf());
  ASSERT_NE(Drag().Outline(), nullptr);
  EXPECT_TRUE(Drag().Outline()->ActiveInHierarchy());
  EXPECT_EQ(Drag().Outline()->GetTransform().Parent(), &made->GetTransform()) << "covers the prop's mesh";
  EXPECT_TRUE(Drag().TouchControl()->IsOn());
  EXPECT_EQ(Drag().TouchControl()->Target(), &made->GetTransform());
  armod::testing::ExpectVectorNear(*hit + engine::Vector3(0, 0.1f, 0), made->GetTransform().Position(),
                                   1e-5f);
}

// Releasing over the UI, or before the prop ever reached the map, throws the new prop away unannounced.
TEST_F(DraggerTest, APropReleasedOverTheUiOrOffTheMapIsDiscarded) {
  OpenEditView();
  struct Case {
    const char* name;
    std::vector<std::string> path;  // where the finger goes from the cell: "map", "ui" or "empty", in order
  };
  const Case cases[] = {
      {"on the cell itself", {}},
      {"over another control", {"ui"}},
      {"off the map", {"empty"}},
      {"onto the map and back over the grid", {"map", "grid"}},
      {"onto the map and back over another control", {"map", "ui"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PressFinger(0, CellAt(kCube));
    StepFrames();
    const Ref made(Drag().Candidate());
    ASSERT_TRUE(made);
    for (const std::string& where : c.path) {
      MoveFinger(0, where == "map"    ? Wall(0, 0)
                    : where == "ui"   ? CentreOf("EditPointCloudUI")
                    : where == "grid" ? CellAt(kVideo)
                                      : Empty());
      StepFrames();
      EXPECT_EQ(made->ActiveSelf(), where == "map") << where;
      EXPECT_EQ(Drag().Dummy()->Enabled(), where != "map") << "the icon shows instead";
    }
    ReleaseFinger(0);
    StepFrames();
    EXPECT_FALSE(made) << "destroyed";
    EXPECT_TRUE(created_.empty());
    EXPECT_EQ(Drag().Candidate(), nullptr);
    EXPECT_FALSE(Drag().Dummy()->Enabled());
    EXPECT_EQ(Drag().Selection(), nullptr);
    EXPECT_TRUE(FreeMoveControl().ActiveSelf());
    EXPECT_TRUE(Manager().Session().Get()->Maps[0].Props.empty());
  }
}

TEST_F(DraggerTest, ATapOnEmptySpaceKeepsTheSelectionAndATapOnAnotherPropMovesTheOutline) {
  OpenEditView();
  engine::SceneObject* first = Place(kCube, Wall(0.08f, 0.08f));
  engine::SceneObject* second = Place(kCube, Wall(-0.16f, -0.16f));
  ASSERT_EQ(Drag().Selection(), second);
  const engine::Vector3 firstAt = first->GetTransform().Position();
  Tap(Empty());
  EXPECT_EQ(Drag().Selection(), second);
  Tap(Wall(-0.2f, 0.16f));
  EXPECT_EQ(Drag().Selection(), second) << "a map point without a prop is empty space for the ray";
  Tap(CentreOf(*first));
  EXPECT_EQ(Drag().Selection(), first);
  EXPECT_EQ(Drag().Outline()->GetTransform().Parent(), &first->GetTransform());
  EXPECT_EQ(Drag().TouchControl()->Target(), &first->GetTransform());
  // A tap does not move it.
  armod::testing::ExpectVectorNear(firstAt, first->GetTransform().Position(), 1e-5f);
}

TEST_F(DraggerTest, OneFingerSlidesTheSelectionAlongTheMapOnlyInSurfaceModeFromItsFirstFrame) {
  OpenEditView();
  engine::SceneObject* prop = Place(kCube, Wall(0.08f, 0.08f));
  const engine::Vector3 placed = prop->GetTransform().Position();
  const engine::Vector2 elsewhere = Wall(-0.16f, -0.12f);

  // Free mode: a finger on another map point leaves the prop where it is.
  PressFinger(0, elsewhere);
  StepFrames();
  armod::testing::ExpectVectorNear(placed, prop->GetTransform().Position(), 1e-5f);
  ReleaseFinger(0);
  StepFrames();

  Press("FreeMove");
  EXPECT_FALSE(Drag().IsMoveFree());
  EXPECT_EQ(Drag().Selection(), prop) << "a tap on a control keeps the selection";
  PressFinger(0, elsewhere);
  StepFrames();
  ASSERT_TRUE(HitAt(elsewhere));
  armod::testing::ExpectVectorNear(*HitAt(elsewhere) + engine::Vector3(0, 0.1f, 0),
                                   prop->GetTransform().Position(), 1e-5f);
  const engine::Vector2 further = Wall(-0.2f, 0.16f);
  MoveFinger(0, further);
  StepFrames();
  armod::testing::ExpectVectorNear(*HitAt(further) + engine::Vector3(0, 0.1f, 0),
                                   prop->GetTransform().Position(), 1e-5f);
  // Off the map it stays where it was last put.
  MoveFinger(0, Empty());
  StepFrames();
  armod::testing::ExpectVectorNear(*HitAt(further) + engine::Vector3(0, 0.1f, 0),
                                   prop->GetTransform().Position(), 1e-5f);
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(Drag().Selection(), prop);
}

// Mend: surface mode leaves one finger to the map, so the gestures must not drag the prop as well.
TEST_F(DraggerTest, TheGesturesFollowTheModeAndTwoFingersScaleAndRotateInBoth) {
  OpenEditView();
  engine::SceneObject* prop = Place(kCube, Wall(0, 0));
  for (const bool free : {true, false}) {
    SCOPED_TRACE(free ? "free mode" : "surface mode");
    Get<ui::Toggle>("FreeMove").SetIsOn(free);
    EXPECT_EQ(Drag().IsMoveFree(), free);
    const ui::TouchGestureController& control = *Drag().TouchControl();
    EXPECT_TRUE(control.IsOn());
    EXPECT_EQ(control.Target(), &prop->GetTransform());
    EXPECT_EQ(control.OneFingerDrag(), free ? ui::OneFingerDragMode::Free : ui::OneFingerDragMode::None);
    EXPECT_EQ(control.TwoFingerDrag(), ui::TwoFingerDragMode::Free);
    EXPECT_TRUE(control.TwoFingerScale());
    EXPECT_TRUE(control.TwoFingerRotate());

    // Two fingers spread apart and moved sideways together: larger and turned about world up.
    const engine::Vector3 scale = prop->GetTransform().LocalScale();
    const engine::Quaternion rotation = prop->GetTransform().Rotation();
    const engine::Vector2 centre = ScreenCentre();
    PressFinger(0, centre + engine::Vector2(-100, 0));
    PressFinger(1, centre + engine::Vector2(100, 0));
    StepFrames();
    EXPECT_EQ(Drag().TouchControl()->ActiveFingerCount(), 2);
    MoveFinger(0, centre + engine::Vector2(-100, 0));
    MoveFinger(1, centre + engine::Vector2(300, 0));
    StepFrames();
    ReleaseFinger(0);
    ReleaseFinger(1);
    StepFrames();
    EXPECT_GT(prop->GetTransform().LocalScale().x, scale.x * 1.2f);
    EXPECT_LT(std::abs(glm::dot(rotation, prop->GetTransform().Rotation())), 0.9999f) << "turned";
    EXPECT_EQ(Drag().Selection(), prop);
  }
  Drag().StopEdit();
  EXPECT_FALSE(Drag().TouchControl()->IsOn());
}

// In surface mode one finger slides the prop; two fingers on the map scale it and leave it where it is.
TEST_F(DraggerTest, InSurfaceModeATwoFingerPinchScalesThePropWithoutSlidingIt) {
  OpenEditView();
  engine::SceneObject* prop = Place(kCube, Wall(0.08f, 0.08f));
  Get<ui::Toggle>("FreeMove").SetIsOn(false);
  const engine::Vector3 placed = prop->GetTransform().Position();
  const engine::Vector3 scale = prop->GetTransform().LocalScale();
  const engine::Vector2 centre = Wall(-0.12f, -0.1f);
  PressFinger(0, centre + engine::Vector2(-30, 0));
  PressFinger(1, centre + engine::Vector2(30, 0));
  StepFrames();
  ASSERT_TRUE(HitAt(centre + engine::Vector2(-30, 0))) << "the first finger is on the map";
  MoveFinger(0, centre + engine::Vector2(-60, 0));
  MoveFinger(1, centre + engine::Vector2(60, 0));
  StepFrames();
  ASSERT_TRUE(HitAt(centre + engine::Vector2(-60, 0)));
  ReleaseFinger(0);
  ReleaseFinger(1);
  StepFrames();
  EXPECT_GT(prop->GetTransform().LocalScale().x, scale.x * 1.2f);
  armod::testing::ExpectVectorNear(placed, prop->GetTransform().Position(), 1e-3f);
}

// Where the map has points at two depths under the finger, the prop stands on the nearer.
TEST_F(DraggerTest, APropLandsOnTheNearerOfTwoWallsOfPoints) {
  Sim();
  std::vector<engine::Vector3> points;
  for (const float depth : {3.0f, kWallZ}) {  // the far wall first
    for (int i = 0; i < 100; ++i) {
      const float scale = depth / kWallZ;
      points.emplace_back((0.04f * static_cast<float>(i % 10) - 0.2f) * scale,
                          (0.04f * static_cast<float>(i / 10) - 0.2f) * scale, depth);
    }
  }
  const std::string id = Service().AddMap("Deep", points);
  ASSERT_TRUE(MapMetaManager::Save(Engine(), MapMeta(ar::SparseSpatialMapInfo{id, "Deep"}, {})));
  Load();
  Press("MapGrid/=Deep");
  Press("Edit");
  ASSERT_TRUE(StepUntilPopup("Localized map {name = Deep}"));
  engine::SceneObject* prop = Place(kCube, Wall(0.02f, 0.02f));
  ASSERT_NE(prop, nullptr);
  ASSERT_TRUE(prop->ActiveSelf());
  EXPECT_NEAR(prop->GetTransform().Position().z, kWallZ, 0.05f);
}

// Leaving the edit view drops the placement's map-loaded handler; disposing of the session destroys the
// props it made.
TEST_F(DraggerTest, ADisabledPlacementDropsItsHandlerAndDisposeDestroysTheProps) {
  OpenEditView({PropInfo{"Cube", {0, 0, 0}, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f}},
                PropInfo{"Cube", {0.1f, 0, 0}, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f}}});
  std::shared_ptr<MapSession> session = Manager().Session().Get();
  ar::SparseSpatialMapWorker& worker = *session->MapWorker;
  const std::size_t handlers = worker.MapLoad.HandlerCount();
  Drag().Owner().SetActive(false);
  EXPECT_EQ(worker.MapLoad.HandlerCount(), handlers - 1);
  std::vector<Ref> props(session->Maps[0].Props.begin(), session->Maps[0].Props.end());
  ASSERT_EQ(props.size(), 2u);
  session->Dispose();
  StepFrames();
  for (const Ref& p : props) EXPECT_FALSE(p);
}

// Which platforms let a mouse click select a prop, each in an engine of its own. Touches make, select and
// move props everywhere; the mouse never moves anything.
class DraggerPlatformTest : public DraggerTest,
                            public ::testing::WithParamInterface<std::pair<engine::RuntimePlatform, bool>> {};

TEST_P(DraggerPlatformTest, MouseSelectsWhereTheDesktopUsesItAndTouchesWorkEverywhere) {
  const auto [platform, mouseSelects] = GetParam();
  Sim();
  Engine().Platform().SetPlatform(platform);
  OpenEditView();
  engine::Input& input = Engine().GetInput();

  // Touches move a candidate onto the map and place it.
  engine::SceneObject* first = Place(kCube, Wall(0.08f, 0.08f));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(created_.size(), 1u);
  engine::SceneObject* second = Place(kCube, Wall(-0.16f, -0.16f));
  ASSERT_EQ(Drag().Selection(), second);

  // A click on the first prop.
  input.SetMousePosition(CentreOf(*first));
  StepFrames();
  input.PressMouse(0);
  StepFrames();
  input.ReleaseMouse(0);
  StepFrames();
  EXPECT_EQ(Drag().Selection(), mouseSelects ? first : second);

  // A tap selects everywhere.
  Tap(CentreOf(*second));
  EXPECT_EQ(Drag().Selection(), second);

  // In surface mode the mouse moves nothing; a touch moves the selection.
  Press("FreeMove");
  ASSERT_FALSE(Drag().IsMoveFree());
  const engine::Vector3 at = second->GetTransform().Position();
  input.SetMousePosition(Wall(-0.2f, 0.16f));
  input.PressMouse(0);
  StepFrames();
  input.ReleaseMouse(0);
  StepFrames();
  armod::testing::ExpectVectorNear(at, second->GetTransform().Position(), 1e-5f);
  EXPECT_EQ(Drag().Selection(), second);
  Tap(Wall(-0.2f, 0.16f));
  EXPECT_GT(glm::distance(at, second->GetTransform().Position()), 0.1f);

  // A candidate under the mouse alone never reaches the map.
  Drag().StartCreate(Cell(kCube));
  const Ref candidate(Drag().Candidate());
  input.SetMousePosition(Wall(0, 0));
  input.PressMouse(0);
  StepFrames(2);
  EXPECT_FALSE(candidate->ActiveSelf());
  Drag().StopCreate();
  input.ReleaseMouse(0);
  StepFrames();
  EXPECT_FALSE(candidate);
  EXPECT_EQ(created_.size(), 2u);
}

const std::pair<engine::RuntimePlatform, bool> kMousePlatforms[] = {
    {engine::RuntimePlatform::WindowsEditor, true}, {engine::RuntimePlatform::OSXEditor, true},
    {engine::RuntimePlatform::LinuxEditor, true},   {engine::RuntimePlatform::WindowsPlayer, true},
    {engine::RuntimePlatform::OSXPlayer, true},     {engine::RuntimePlatform::LinuxPlayer, false},
    {engine::RuntimePlatform::Android, false},      {engine::RuntimePlatform::IPhonePlayer, false},
};
INSTANTIATE_TEST_SUITE_P(Platforms, DraggerPlatformTest, ::testing::ValuesIn(kMousePlatforms),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : engine::PlatformInfo::Name(info.param.first))
                             name += ch == '-' ? '_' : ch;
                           return name;
                         });

TEST_F(DraggerTest, DeleteSelectionTellsBeforeItDestroysAndLeavesNothingSelected) {
  OpenEditView();
  Press("DeleteProp");
  EXPECT_TRUE(deleted_.empty()) << "nothing selected";
  engine::SceneObject* prop = Place(kCube, Wall(0, 0));
  const engine::SceneObject* toldAbout = nullptr;
  bool aliveWhenTold = false;
  engine::Connection check = Drag().DeleteObject.Connect([&](Ref obj) {
    toldAbout = obj.Get();
    aliveWhenTold = obj && !obj->DestroyRequested();
  });
  const Ref gone(prop);
  PressFinger(0, CentreOf("DeleteProp"));
  StepFrames();
  EXPECT_EQ(Drag().Selection(), prop) << "a touch on a control keeps the selection";
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(deleted_.size(), 1u);
  EXPECT_EQ(toldAbout, prop);
  EXPECT_TRUE(aliveWhenTold);
  EXPECT_FALSE(gone);
  EXPECT_EQ(Drag().Selection(), nullptr);
  EXPECT_FALSE(Drag().TouchControl()->IsOn());
  EXPECT_TRUE(Manager().Session().Get()->Maps[0].Props.empty()) << "the view let go of it";
  ASSERT_NE(Drag().Outline(), nullptr) << "the outline was taken off the prop before it went";
  EXPECT_FALSE(Drag().Outline()->ActiveSelf());
}

TEST_F(DraggerTest, ASelectionWithoutAMeshShowsNoOutline) {
  OpenEditView();
  engine::SceneObject* cube = Place(kCube, Wall(0, 0));
  ASSERT_TRUE(Drag().Outline()->ActiveInHierarchy());
  engine::SceneObject& bare = Engine().CreateObject("Bare");
  Drag().StartEdit(&bare);
  EXPECT_EQ(Drag().Selection(), &bare);
  EXPECT_FALSE(Drag().Outline()->ActiveSelf());
  EXPECT_EQ(Drag().Outline()->GetTransform().Parent(), nullptr) << "taken off the cube";
  EXPECT_EQ(Drag().TouchControl()->Target(), &bare.GetTransform());
  Tap(CentreOf(*cube));
  EXPECT_EQ(Drag().Outline()->GetTransform().Parent(), &cube->GetTransform());
}

// Mend: the outline can go with a prop that something else destroyed; the next selection makes it again.
TEST_F(DraggerTest, AnOutlineDestroyedWithItsPropIsMadeAgainAtTheNextSelection) {
  OpenEditView();
  engine::SceneObject* first = Place(kCube, Wall(0.08f, 0.08f));
  engine::SceneObject* second = Place(kCube, Wall(-0.16f, -0.16f));
  ASSERT_EQ(Drag().Outline()->GetTransform().Parent(), &second->GetTransform());
  const Ref oldOutline(Drag().Outline());
  Engine().Destroy(*second);
  StepFrames();
  EXPECT_FALSE(oldOutline);
  Tap(CentreOf(*first));
  EXPECT_EQ(Drag().Selection(), first);
  ASSERT_NE(Drag().Outline(), nullptr);
  EXPECT_TRUE(Drag().Outline()->ActiveInHierarchy());
  EXPECT_EQ(Drag().Outline()->GetTransform().Parent(), &first->GetTransform());
  EXPECT_TRUE(Drag().Outline()->GetComponentsInChildren<physics::Collider>(true).empty());
  Tap(CentreOf(*first));
  EXPECT_EQ(Drag().Selection(), first) << "the ray still selects the prop, not its outline";
}

// The dragger lets go of its selection while the engine deactivates the view or destroys the scene, when
// nothing may be re-parented: that logs no error, and the next selection is outlined again.
TEST_F(DraggerTest, LeavingTheViewOrTheSceneWithASelectionLogsNoErrorAndOutlinesTheNextSelection) {
  OpenEditView();
  engine::SceneObject* cube = Place(kCube, Wall(0.08f, 0.08f));
  ASSERT_EQ(Drag().Selection(), cube);
  ASSERT_EQ(Drag().Outline()->GetTransform().Parent(), &cube->GetTransform());
  const Ref outline(Drag().Outline());
  // Opens the edit view of the map again, until the new session localises it.
  const auto Reopen = [this] {
    const int before = PopupsWith("Localized map {name = Room}");
    Press("MapGrid/=Room");
    Press("Edit");
    return StepUntil([&] { return PopupsWith("Localized map {name = Room}") > before; },
                     "the map localised again");
  };
  Press("EditView/BackButton");
  ASSERT_TRUE(StepUntil([&] { return Shown("MainView"); }, "the main view"));
  StepFrames(2);
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error), std::vector<std::string>{});
  EXPECT_FALSE(outline) << "the outline went with the session's props";

  ASSERT_TRUE(Reopen());
  cube = Place(kCube, Wall(0.08f, 0.08f));
  ASSERT_EQ(Drag().Selection(), cube);
  ASSERT_NE(Drag().Outline(), nullptr);
  EXPECT_TRUE(Drag().Outline()->ActiveInHierarchy());
  EXPECT_EQ(Drag().Outline()->GetTransform().Parent(), &cube->GetTransform());

  // Selected while the edit view is hidden from under it, then with the whole scene torn down.
  engine::SceneObject& view = Object("EditView");
  Dragger& dragger = Drag();
  view.SetActive(false);
  StepFrames();
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error), std::vector<std::string>{});
  EXPECT_FALSE(dragger.Outline()->ActiveSelf());
  EXPECT_EQ(dragger.Outline()->GetTransform().Parent(), nullptr) << "taken off the prop at the next frame";
  view.SetActive(true);
  StepFrames();
  dragger.StartEdit(cube);
  ASSERT_EQ(dragger.Selection(), cube);
  EXPECT_TRUE(dragger.Outline()->ActiveInHierarchy());
  EXPECT_EQ(dragger.Outline()->GetTransform().Parent(), &cube->GetTransform());
  Load();
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error), std::vector<std::string>{});

  ASSERT_TRUE(Reopen());
  cube = Place(kCube, Wall(0.08f, 0.08f));
  ASSERT_EQ(Drag().Selection(), cube);
  EXPECT_TRUE(Drag().Outline()->ActiveInHierarchy());
  EXPECT_EQ(Drag().Outline()->GetTransform().Parent(), &cube->GetTransform());
}

// Mend: a creation that never reaches StopCreate throws its prop away and restores the controls.
TEST_F(DraggerTest, ACreationEndedOtherwiseThanByStopCreateDiscardsItsProp) {
  OpenEditView();
  engine::SceneObject& freeMove = FreeMoveControl();
  // A second press while the first prop is still being made.
  PressFinger(0, CellAt(kCube));
  StepFrames();
  const Ref first(Drag().Candidate());
  MoveFinger(0, Wall(0, 0));
  StepFrames();
  ASSERT_TRUE(first->ActiveSelf());
  Drag().StartCreate(Cell(kVideo));
  ASSERT_NE(Drag().Candidate(), nullptr);
  EXPECT_EQ(Drag().Candidate()->Name(), "Video");
  EXPECT_FALSE(Drag().IsOnMap()) << "the new prop starts off the map";
  EXPECT_TRUE(Drag().Dummy()->Enabled());
  EXPECT_EQ(Drag().Dummy()->picture.Get(), Cell(kVideo).Templet().Icon.Get());
  EXPECT_FALSE(freeMove.ActiveSelf());
  StepFrames();
  EXPECT_FALSE(first);
  EXPECT_TRUE(created_.empty());

  // A second finger leaves the view while the new prop shows on the map under the first.
  const Ref second(Drag().Candidate());
  ASSERT_TRUE(second->ActiveSelf());
  Dragger& dragger = Drag();
  Tap(CentreOf("EditView/BackButton"), 1);
  EXPECT_TRUE(Shown("MainView"));
  EXPECT_FALSE(Shown("EditView"));
  EXPECT_FALSE(second);
  EXPECT_FALSE(dragger.Dummy()->Enabled());
  EXPECT_TRUE(freeMove.ActiveSelf());
  EXPECT_EQ(dragger.Candidate(), nullptr);
  ReleaseFinger(0);
  StepFrames();
  EXPECT_TRUE(created_.empty());

  // A new prop destroyed by something else: the release still restores the controls.
  if (!Usable("Edit")) Press("MapGrid/=Room");
  Press("Edit");
  ASSERT_TRUE(Shown("EditView"));
  PressFinger(0, CellAt(kCube));
  StepFrames();
  Engine().Destroy(*Drag().Candidate());
  StepFrames();
  EXPECT_FALSE(freeMove.ActiveSelf());
  ReleaseFinger(0);
  StepFrames();
  EXPECT_TRUE(freeMove.ActiveSelf());
  EXPECT_FALSE(Drag().Dummy()->Enabled());
  EXPECT_TRUE(created_.empty());
}

TEST_F(DraggerTest, VideosPlayOnlyWhileSelectedWithTheToggleOn) {
  OpenEditView();
  ASSERT_FALSE(VideoToggle().IsOn());
  PressFinger(0, CellAt(kVideo));
  StepFrames();
  engine::SceneObject* video = Drag().Candidate();
  ASSERT_NE(video, nullptr);
  EXPECT_FALSE(Agent(*video).Playable()) << "a new prop's video does not play";
  MoveFinger(0, Wall(0.08f, 0.08f));
  StepFrames();
  ReleaseFinger(0);
  StepFrames(2);
  VideoPlayerAgent& agent = Agent(*video);
  ASSERT_EQ(Drag().Selection(), video);
  ASSERT_TRUE(agent.Ready());
  EXPECT_FALSE(agent.Playable()) << "selected with the toggle off";
  const auto* player = agent.GetComponent<media::VideoPlayer>();
  EXPECT_NE(player->LastRequest(), media::VideoRequest::Play);

  Press("VideoPlayable");
  ASSERT_TRUE(VideoToggle().IsOn());
  EXPECT_TRUE(agent.Playable());
  EXPECT_EQ(player->LastRequest(), media::VideoRequest::Play);

  // Selecting another prop pauses it; selecting it again with the toggle on plays it.
  engine::SceneObject* cube = Place(kCube, Wall(-0.16f, -0.16f));
  EXPECT_EQ(Drag().Selection(), cube);
  EXPECT_FALSE(agent.Playable());
  EXPECT_EQ(player->LastRequest(), media::VideoRequest::Pause);
  Tap(CentreOf(*video));
  EXPECT_EQ(Drag().Selection(), video);
  EXPECT_TRUE(agent.Playable());
  Press("VideoPlayable");
  EXPECT_FALSE(agent.Playable());
  // With a cube selected the toggle reaches no video.
  Tap(CentreOf(*cube));
  Press("VideoPlayable");
  EXPECT_FALSE(agent.Playable());
}

TEST_F(DraggerTest, OnceTheMapHasLoadedEveryVideoOfItIsPaused) {
  OpenEditView({PropInfo{"Video", {0, 0, 2}, {0, 0, 0, 1}, {0.32f, 0.18f, 0.02f}},
                PropInfo{"Cube", {0.1f, 0, 2}, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f}},
                PropInfo{"Video", {-0.1f, 0, 2}, {0, 0, 0, 1}, {0.32f, 0.18f, 0.02f}}});
  const auto& props = Manager().Session().Get()->Maps[0].Props;
  ASSERT_EQ(props.size(), 3u);
  StepFrames();
  EXPECT_FALSE(Agent(*props[0]).Playable());
  EXPECT_FALSE(Agent(*props[2]).Playable());
}

TEST_F(DraggerTest, WithoutThePropPlacementAVideoPropPlaysOnceReady) {
  StoreMap("Room", {PropInfo{"Video", {0, 0, 2}, {0, 0, 0, 1}, {0.32f, 0.18f, 0.02f}}});
  Load();
  Press("MapGrid/=Room");
  Press("Preview");
  ASSERT_TRUE(StepUntil([&] { return !Manager().Session().Get()->Maps[0].Props.empty(); }, "the props"));
  StepFrames(3);
  VideoPlayerAgent& agent = Agent(*Manager().Session().Get()->Maps[0].Props[0]);
  EXPECT_TRUE(agent.Playable());
  EXPECT_TRUE(agent.Ready());
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap::testing
