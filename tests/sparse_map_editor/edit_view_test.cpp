// The editor's edit view: saving the live props of the map with their local values, keeping the prop
// list in step with created and deleted props, the tips, and the prop grid's cells, layout and overflow.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/file_service.h"
#include "platform/engine/transform.h"
#include "platform/ui/grid_layout_group.h"
#include "sparse_map_editor/dragger.h"
#include "sparse_map_editor/prop_collection.h"
#include "sparse_map_editor/prop_grid_controller.h"
#include "tests/sparse_map_editor/editor_fixture.h"

namespace SpatialMap_SparseSpatialMap::testing {
namespace {

using PropInfo = MapMeta::PropInfo;

PropInfo Prop(const std::string& name, std::vector<float> p, std::vector<float> r = {0, 0, 0, 1},
              std::vector<float> s = {0.2f, 0.2f, 0.2f}) {
  return PropInfo{name, std::move(p), std::move(r), std::move(s)};
}

void ExpectRecords(const std::vector<PropInfo>& found, const std::vector<PropInfo>& expected,
                   float tolerance = 0) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE("prop " + std::to_string(i));
    EXPECT_EQ(found[i].Name, expected[i].Name);
    const auto near = [&](const std::vector<float>& a, const std::vector<float>& b) {
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], tolerance) << k;
    };
    near(found[i].Position, expected[i].Position);
    near(found[i].Rotation, expected[i].Rotation);
    near(found[i].Scale, expected[i].Scale);
  }
}

class EditViewTest : public EditorTest {
 protected:
  EditViewController& EditView() { return *Manager().EditView; }
  PropGridController& PropGrid() { return *Engine().FindObjectOfType<PropGridController>(true); }
  PropCollection& Collection() { return *PropCollection::Instance.Get(Engine()).Get(); }

  // From the main view: opens the edit view on the stored map and waits until its props are made.
  MapSession::MapData& OpenEdit(const std::string& name) {
    const std::string loaded = "Load map {name = " + name;
    const int before = PopupsWith(loaded);
    Press("MapGrid/=" + name);
    Press("Edit");
    EXPECT_TRUE(StepUntil([&] { return PopupsWith(loaded) > before; }, loaded));
    StepFrames();
    return Manager().Session().Get()->Maps[0];
  }
  Dragger& PropDragger() { return *EditView().PropDragger; }
  // Opens the edit view and waits until the map is localised, so drags hit it.
  MapSession::MapData& OpenLocalised(const std::string& name) {
    const std::string localised = "Localized map {name = " + name + "}";
    const int before = PopupsWith(localised);
    MapSession::MapData& data = OpenEdit(name);
    EXPECT_TRUE(StepUntil([&] { return PopupsWith(localised) > before; }, localised));
    return data;
  }
  // Presses the cell, moves the finger to `to` in a few frames and lifts it there.
  void DragFromCell(const std::string& cell, engine::Vector2 to) {
    const engine::Vector2 from = CentreOf("PropGrid/" + cell);
    PressFinger(0, from);
    StepFrames();
    for (int i = 1; i <= 4; ++i) {
      MoveFinger(0, from + (to - from) * (static_cast<float>(i) / 4));
      StepFrames();
    }
    ReleaseFinger(0);
    StepFrames();
  }
  void BackToMain() {
    Press("EditView/BackButton");
    StepFrames();
  }
  // The props of the stored metadata file of that map.
  std::vector<PropInfo> SavedProps(const std::string& id) {
    for (const auto& meta : MapMetaManager::LoadAll(Engine())) {
      if (meta->Map.ID == id) return meta->Props;
    }
    ADD_FAILURE() << "no metadata file for " << id;
    return {};
  }
  // A new prop as the placement makes it: a copy of the first template, bearing its name.
  engine::SceneObject& NewCube() {
    const engine::SceneObject& original = *Collection().Templets[0].Object;
    engine::SceneObject& copy = Engine().Instantiate(original, nullptr, false);
    copy.SetName(original.Name());
    return copy;
  }
};

TEST_F(EditViewTest, OpeningTheViewHandsItTheSessionsMapAndHidesTheTips) {
  StoreMap("Room", {Prop("Cube", {0, 0, 1})});
  Load();
  EXPECT_EQ(EditView().MapData(), nullptr);
  MapSession::MapData& data = OpenEdit("Room");
  EXPECT_EQ(EditView().MapData(), &data);
  EXPECT_EQ(data.Meta.get(), Manager().SelectedMaps()[0].get());
  EXPECT_FALSE(Shown("EditView/Tips"));
  EXPECT_FALSE(EditView().TipsOn());
  Press("EditView/TipsButton");
  EXPECT_TRUE(Shown("EditView/Tips"));
  EXPECT_TRUE(EditView().TipsOn());
  Press("EditView/TipsButton");
  EXPECT_FALSE(Shown("EditView/Tips"));
  Press("EditView/TipsButton");
  BackToMain();
  OpenEdit("Room");
  EXPECT_FALSE(Shown("EditView/Tips")) << "each opening hides the tips";
  EXPECT_FALSE(EditView().TipsOn());
}

// Save writes the live props in list order with their local values, relative to the map.
TEST_F(EditViewTest, SaveWritesTheLivePropsWithTheirLocalValuesInListOrder) {
  const std::vector<PropInfo> stored = {Prop("Cube", {0, 0, 1}), Prop("Cube", {0.5f, 0, 1}),
                                        Prop("Cube", {-0.5f, 0.25f, 1.5f}, {0, 0.38268343f, 0, 0.9238795f})};
  struct Case {
    const char* name;
    std::function<void(EditViewController&, MapSession::MapData&)> change;
    std::vector<PropInfo> expected;
  };
  const engine::Quaternion turn = engine::EulerToQuaternion({0, 90, 0});
  const std::vector<Case> cases = {
      {"unchanged", [](EditViewController&, MapSession::MapData&) {}, stored},
      {"moved",
       [](EditViewController&, MapSession::MapData& d) {
         d.Props[1]->GetTransform().SetLocalPosition({1, 2, 3});
       },
       {stored[0], Prop("Cube", {1, 2, 3}), stored[2]}},
      {"turned",
       [&](EditViewController&, MapSession::MapData& d) {
         d.Props[0]->GetTransform().SetLocalRotation(turn);
       },
       {Prop("Cube", {0, 0, 1}, {turn.x, turn.y, turn.z, turn.w}), stored[1], stored[2]}},
      {"scaled",
       [](EditViewController&, MapSession::MapData& d) {
         d.Props[2]->GetTransform().SetLocalScale({0.1f, 0.4f, 2});
       },
       {stored[0], stored[1],
        Prop("Cube", {-0.5f, 0.25f, 1.5f}, {0, 0.38268343f, 0, 0.9238795f}, {0.1f, 0.4f, 2})}},
      {"deleted",
       [this](EditViewController& view, MapSession::MapData& d) {
         engine::SceneObject& prop = *d.Props[1];
         view.OnDeleteObject(&prop);
         Engine().Destroy(prop);
       },
       {stored[0], stored[2]}},
      {"all deleted",
       [this](EditViewController& view, MapSession::MapData& d) {
         while (!d.Props.empty()) {
           engine::SceneObject& prop = *d.Props[0];
           view.OnDeleteObject(&prop);
           Engine().Destroy(prop);
         }
       },
       {}},
  };
  std::vector<std::string> ids;
  for (const Case& c : cases) ids.push_back(StoreMap(c.name, stored).Map.ID);
  Load();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    MapSession::MapData& data = OpenEdit(c.name);
    ASSERT_EQ(data.Props.size(), 3u);
    c.change(EditView(), data);
    Press("SaveProps");
    EXPECT_TRUE(Shown("EditView")) << "the view stays after Save";
    ExpectRecords(SavedProps(ids[i]), c.expected, 1e-6f);
    ExpectRecords(data.Meta->Props, c.expected, 1e-6f);
    BackToMain();
  }
}

// Stored props that cannot be shown stay in the record as they were read (deliberately: they are not
// left out at the next Save).
TEST_F(EditViewTest, SaveKeepsStoredPropsThatCouldNotBeShownAndWritesAnEmptyList) {
  const std::string bare = StoreMap("Bare").Map.ID;
  const std::vector<PropInfo> unshown = {Prop("Lamp", {0, 0, 1}), Prop("Cube", {0, 0}),
                                         Prop("Cube", {0, 0, 3}, {0, 0, 0, 0}),
                                         Prop("Cube", {0, 0, 4}, {0, 0, 0, 1}, {1})};
  std::vector<PropInfo> stored = {Prop("Cube", {0, 0, 2})};
  stored.insert(stored.begin(), unshown.begin(), unshown.end());
  const std::string lamp = StoreMap("Lamp", stored).Map.ID;
  Load();
  OpenEdit("Bare");
  Press("SaveProps");
  EXPECT_TRUE(SavedProps(bare).empty());
  BackToMain();
  MapSession::MapData& data = OpenEdit("Lamp");
  ASSERT_EQ(data.Props.size(), 1u);
  data.Props[0]->GetTransform().SetLocalPosition({0, 1, 2});
  Press("SaveProps");
  std::vector<PropInfo> expected = {Prop("Cube", {0, 1, 2})};
  expected.insert(expected.end(), unshown.begin(), unshown.end());
  ExpectRecords(SavedProps(lamp), expected);
  BackToMain();
  OpenEdit("Lamp");
  Press("SaveProps");
  // A second Save writes them once.
  ExpectRecords(SavedProps(lamp), expected);
}

// Before the map has loaded its props do not exist, and after a failed load they never will: a Save
// then says so and the file keeps its props; the load that ends later still shows them. Deliberately,
// Save is refused until the map has loaded.
TEST_F(EditViewTest, SaveBeforeTheMapHasLoadedOrAfterItsLoadFailedKeepsTheRecord) {
  struct Case {
    const char* name;
    bool loadFails;
    const char* popup;
  };
  const Case cases[] = {{"Slow", false, "The map has not loaded yet"},
                        {"Broken", true, "The map failed to load"}};
  const std::vector<PropInfo> stored = {Prop("Cube", {0, 0, 1}), Prop("Cube", {0.5f, 0, 1})};
  std::vector<std::string> ids;
  for (const Case& c : cases) ids.push_back(StoreMap(c.name, stored).Map.ID);
  Load();
  Service().SetLatencyFrames(120);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.loadFails) Service().FailNextDownload("no network");
    const std::string loaded = std::string("Load map {name = ") + c.name;
    Press(std::string("MapGrid/=") + c.name);
    Press("Edit");
    StepFrames(2);
    if (c.loadFails) {
      ASSERT_TRUE(StepUntilPopup(loaded));
    }
    const int before = PopupsWith(c.popup);
    Press("SaveProps");
    EXPECT_EQ(PopupsWith(c.popup) - before, 1);
    ExpectRecords(SavedProps(ids[i]), stored);
    if (!c.loadFails) {
      ASSERT_TRUE(StepUntilPopup(loaded));
      StepFrames();
      EXPECT_EQ(Manager().Session().Get()->Maps[0].Props.size(), stored.size());
    }
    BackToMain();
  }
}

TEST_F(EditViewTest, SaveWithoutALiveMapWritesNothing) {
  const MapMeta room = StoreMap("Room", {Prop("Cube", {0, 0, 1})});
  Load();
  EditView().Save();
  ExpectRecords(SavedProps(room.Map.ID), room.Props);
  OpenEdit("Room");
  BackToMain();
  // The session and its props are gone: a late Save must not empty the map's record.
  EXPECT_EQ(EditView().MapData(), nullptr);
  EditView().Save();
  ExpectRecords(SavedProps(room.Map.ID), room.Props);
}

// Deliberately told on screen, not only in the store's log line.
TEST_F(EditViewTest, AFailedSaveIsToldInAPopupAndLeavesTheOldFile) {
  const MapMeta room = StoreMap("Room", {Prop("Cube", {0, 0, 1})});
  Load();
  MapSession::MapData& data = OpenEdit("Room");
  data.Props[0]->GetTransform().SetLocalPosition({0, 1, 2});
  Engine().Files().SetWriteFault(engine::WriteFault{engine::WriteStep::Write, 1, ENOSPC, false});
  const int before = PopupsWith("Fail to save props: No space left on device");
  Press("SaveProps");
  EXPECT_EQ(PopupsWith("Fail to save props: No space left on device") - before, 1);
  ExpectRecords(SavedProps(room.Map.ID), room.Props);
}

TEST_F(EditViewTest, ASessionWithoutAMapIsLoggedAndLeavesTheViewWithoutOne) {
  Load();
  ClearLog();
  Manager().LoadEditView();
  StepFrames();
  EXPECT_EQ(LinesWith("EditViewController: the map session holds no map to edit").size(), 1u);
  EXPECT_EQ(EditView().MapData(), nullptr);
  Press("SaveProps");
  EXPECT_EQ(MetaFiles(), 0);
}

// A prop that the placement creates hangs under the map where it was dropped; saved and loaded by a new
// session, it sits at the same local transform under its map.
TEST_F(EditViewTest, APlacedPropSavedAndLoadedAgainSitsWhereItWasUnderItsMap) {
  const std::string id = StoreMap("Room").Map.ID;
  Load();
  MapSession::MapData& data = OpenEdit("Room");
  engine::Transform& map = data.Controller->GetTransform();
  map.SetPositionAndRotation({0.3f, -0.2f, 0.5f}, engine::EulerToQuaternion({10, 35, -5}));
  engine::SceneObject& cube = NewCube();
  cube.GetTransform().SetPositionAndRotation({0.1f, 0.2f, 2.1f}, engine::EulerToQuaternion({0, 20, 0}));
  cube.GetTransform().SetLocalScale({0.3f, 0.1f, 0.2f});
  const engine::Matrix4 world = cube.GetTransform().LocalToWorldMatrix();
  EditView().OnCreateObject(&cube);
  EditView().OnCreateObject(nullptr);
  ASSERT_EQ(data.Props.size(), 1u);
  EXPECT_EQ(cube.GetTransform().Parent(), &map);
  const engine::Matrix4 kept = cube.GetTransform().LocalToWorldMatrix();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(kept[c][r], world[c][r], 1e-5f) << "the world transform stays";
  const engine::Vector3 p = cube.GetTransform().LocalPosition();
  const engine::Quaternion q = cube.GetTransform().LocalRotation();
  const engine::Vector3 sc = cube.GetTransform().LocalScale();
  const PropInfo local = Prop("Cube", {p.x, p.y, p.z}, {q.x, q.y, q.z, q.w}, {sc.x, sc.y, sc.z});
  Press("SaveProps");
  ExpectRecords(SavedProps(id), {local}, 1e-6f);
  BackToMain();
  MapSession::MapData& again = OpenEdit("Room");
  ASSERT_EQ(again.Props.size(), 1u);
  engine::SceneObject& loaded = *again.Props[0];
  EXPECT_EQ(loaded.Name(), "Cube");
  EXPECT_EQ(loaded.GetTransform().Parent(), &again.Controller->GetTransform());
  const engine::Vector3 lp = loaded.GetTransform().LocalPosition();
  const engine::Quaternion lq = loaded.GetTransform().LocalRotation();
  const engine::Vector3 ls = loaded.GetTransform().LocalScale();
  ExpectRecords({Prop("Cube", {lp.x, lp.y, lp.z}, {lq.x, lq.y, lq.z, lq.w}, {ls.x, ls.y, ls.z})}, {local},
                1e-5f);
}

// The same for a prop dragged from its cell, then turned and scaled, on a map that sits away from the
// world's origin.
TEST_F(EditViewTest, ADraggedPropSavedAndLoadedAgainSitsWhereItWasUnderItsMap) {
  const std::string id = StoreMap("Room").Map.ID;
  Load();
  MapSession::MapData& data = OpenLocalised("Room");
  data.Controller->GetTransform().SetPositionAndRotation({0.2f, 0.1f, 0.3f},
                                                         engine::EulerToQuaternion({0, 15, 0}));
  DragFromCell("CellVideo", ScreenCentre());
  ASSERT_EQ(data.Props.size(), 1u);
  engine::Transform& t = data.Props[0]->GetTransform();
  t.SetLocalRotation(t.LocalRotation() * engine::EulerToQuaternion({0, 0, 30}));
  t.SetLocalScale(t.LocalScale() * 1.5f);
  const engine::Vector3 p = t.LocalPosition();
  const engine::Quaternion q = t.LocalRotation();
  const engine::Vector3 sc = t.LocalScale();
  const PropInfo local = Prop("Video", {p.x, p.y, p.z}, {q.x, q.y, q.z, q.w}, {sc.x, sc.y, sc.z});
  Press("SaveProps");
  ExpectRecords(SavedProps(id), {local});
  BackToMain();
  MapSession::MapData& again = OpenEdit("Room");
  ASSERT_EQ(again.Props.size(), 1u);
  const engine::Transform& l = again.Props[0]->GetTransform();
  EXPECT_EQ(l.Parent(), &again.Controller->GetTransform());
  const engine::Vector3 lp = l.LocalPosition();
  const engine::Quaternion lq = l.LocalRotation();
  const engine::Vector3 ls = l.LocalScale();
  ExpectRecords(
      {Prop(again.Props[0]->Name(), {lp.x, lp.y, lp.z}, {lq.x, lq.y, lq.z, lq.w}, {ls.x, ls.y, ls.z})},
      {local}, 1e-5f);
}

TEST_F(EditViewTest, DeletingAPropRemovesItsFirstOccurrenceAndIgnoresOthers) {
  StoreMap("Room", {Prop("Cube", {0, 0, 1}), Prop("Cube", {0, 0, 2})});
  Load();
  MapSession::MapData& data = OpenEdit("Room");
  engine::SceneObject& stranger = NewCube();
  EditView().OnDeleteObject(&stranger);
  EditView().OnDeleteObject(nullptr);
  EXPECT_EQ(data.Props.size(), 2u);
  engine::SceneObject* second = data.Props[1].Get();
  EditView().OnDeleteObject(data.Props[0].Get());
  ASSERT_EQ(data.Props.size(), 1u);
  EXPECT_EQ(data.Props[0].Get(), second);
}

// Pressing a cell starts a drag of a new prop from its template; releasing ends it wherever the finger is.
TEST_F(EditViewTest, APropDraggedFromItsCellOntoTheMapJoinsThePropListAndIsSaved) {
  const std::string id = StoreMap("Room").Map.ID;
  Load();
  MapSession::MapData& data = OpenLocalised("Room");
  const engine::Vector2 from = CentreOf("PropGrid/CellCube");
  PressFinger(0, from);
  StepFrames();
  ASSERT_NE(PropDragger().Candidate(), nullptr);
  EXPECT_EQ(PropDragger().Candidate()->Name(), "Cube");
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(PropDragger().Candidate(), nullptr) << "released over its cell: discarded";
  EXPECT_TRUE(data.Props.empty());

  DragFromCell("CellCube", ScreenCentre());
  EXPECT_EQ(PropDragger().Candidate(), nullptr);
  ASSERT_EQ(data.Props.size(), 1u);
  engine::SceneObject& cube = *data.Props[0];
  EXPECT_EQ(PropDragger().Selection(), &cube);
  EXPECT_EQ(cube.GetTransform().Parent(), &data.Controller->GetTransform());
  DragFromCell("CellVideo", ScreenCentre() + engine::Vector2(150, 0));
  ASSERT_EQ(data.Props.size(), 2u);
  EXPECT_EQ(data.Props[1]->Name(), "Video");
  Press("SaveProps");
  const std::vector<PropInfo> saved = SavedProps(id);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].Name, "Cube");
  EXPECT_EQ(saved[1].Name, "Video");
  const engine::Vector3 p = cube.GetTransform().LocalPosition();
  EXPECT_EQ(saved[0].Position, (std::vector<float>{p.x, p.y, p.z}));

  // The selected prop (the video) is deleted by the view's control and leaves the list and the record.
  Press("DeleteProp");
  StepFrames();
  ASSERT_EQ(data.Props.size(), 1u);
  EXPECT_EQ(data.Props[0].Get(), &cube);
  Press("SaveProps");
  ASSERT_EQ(SavedProps(id).size(), 1u);
  EXPECT_EQ(SavedProps(id)[0].Name, "Cube");
}

// A new prop released over the grid or dropped where it never hit the map is no prop of the map.
TEST_F(EditViewTest, APropDroppedOffTheMapNeverJoinsThePropList) {
  const std::string id = StoreMap("Room").Map.ID;
  Load();
  MapSession::MapData& data = OpenLocalised("Room");
  // Out over the map, then back over the grid and released there.
  const engine::Vector2 from = CentreOf("PropGrid/CellCube");
  PressFinger(0, from);
  StepFrames();
  MoveFinger(0, ScreenCentre());
  StepFrames();
  ASSERT_NE(PropDragger().Candidate(), nullptr);
  EXPECT_TRUE(PropDragger().Candidate()->ActiveSelf());
  MoveFinger(0, from);
  StepFrames();
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(PropDragger().Candidate(), nullptr);
  // Past the map's edge, where it is never hit.
  DragFromCell("CellCube", {20, 1800});
  EXPECT_TRUE(data.Props.empty());
  StepFrames();
  EXPECT_EQ(Engine().Find("Cube"), nullptr) << "the discarded candidates are gone";
  Press("SaveProps");
  EXPECT_TRUE(SavedProps(id).empty());
}

// The grid makes one cell per template, in order, named after the template, and lays them out in a row.
TEST_F(EditViewTest, TheGridHasOneCellPerTemplateInOrder) {
  StoreMap("Room");
  Load();
  std::vector<std::string> names;
  for (const Templet& t : Collection().Templets) names.push_back(t.Object->Name());
  ASSERT_FALSE(names.empty());
  OpenEdit("Room");
  const auto& cells = PropGrid().Cells();
  ASSERT_EQ(cells.size(), names.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i]->Owner().Name(), "Cell" + names[i]);
    EXPECT_EQ(cells[i]->Templet().Object.Get(), Collection().Templets[i].Object.Get());
    EXPECT_EQ(&PropGrid().GetTransform().GetChild(static_cast<int>(i)).Owner(), &cells[i]->Owner());
    // A search by a template's name finds no cell.
    EXPECT_EQ(Engine().Find(names[i]), nullptr);
  }
  // Filled once: a template added later gets no cell when the view opens again.
  Collection().Templets.push_back(Collection().Templets[0]);
  BackToMain();
  OpenEdit("Room");
  EXPECT_EQ(PropGrid().Cells().size(), names.size());
  EXPECT_EQ(PropGrid().GetTransform().ChildCount(), static_cast<int>(names.size()));
}

// Cells are 0.7 of the grid's height, and the inset and gaps a tenth of that, truncated.
TEST_F(EditViewTest, TheGridSizesItsCellsFromItsHeight) {
  struct Case {
    float height;
    float cell;
    int pad;
  };
  StoreMap("Room");
  for (const Case c : {Case{200, 140, 14}, Case{150, 105, 10}, Case{99, 69.3f, 6}}) {
    SCOPED_TRACE(c.height);
    Load();
    auto& rect = *PropGrid().Owner().GetComponent<ui::RectTransform>();
    rect.offsetMax.y = rect.offsetMin.y + c.height;
    OpenEdit("Room");
    const ui::GridLayoutGroup& layout = *PropGrid().Owner().GetComponent<ui::GridLayoutGroup>();
    EXPECT_NEAR(layout.cellSize.x, c.cell, 1e-3f);
    EXPECT_NEAR(layout.cellSize.y, c.cell, 1e-3f);
    EXPECT_EQ(layout.padding.left, c.pad);
    EXPECT_EQ(layout.spacing, engine::Vector2(static_cast<float>(c.pad)));
    const ui::Rect grid = rect.ScreenRect();
    const ui::Rect first = PropGrid().Cells()[0]->Owner().GetComponent<ui::RectTransform>()->ScreenRect();
    EXPECT_NEAR(first.x - grid.x, static_cast<float>(c.pad), 1e-3f);
    EXPECT_NEAR(first.width, c.cell, 1e-3f);
    BackToMain();
  }
}

// A row wider than the grid widens the grid to exactly its content in one frame, whatever right-edge
// offset it starts with; a narrower row keeps the grid's width.
TEST_F(EditViewTest, TheGridWidensToItsContentOnlyWhenItOverflows) {
  StoreMap("Room");
  Load();
  auto* rect = PropGrid().Owner().GetComponent<ui::RectTransform>();
  const float width = rect->Size().x;
  OpenEdit("Room");
  const int narrow = PropGrid().GetTransform().ChildCount();
  ASSERT_LT(154.0f * static_cast<float>(narrow) + 14, width);
  StepFrames(3);
  EXPECT_FLOAT_EQ(rect->Size().x, width);
  EXPECT_FLOAT_EQ(rect->offsetMax.x, 0);
  BackToMain();

  for (const float start : {0.0f, 30.0f}) {
    SCOPED_TRACE(start);
    Load();
    while (Collection().Templets.size() < 10) Collection().Templets.push_back(Collection().Templets[0]);
    rect = PropGrid().Owner().GetComponent<ui::RectTransform>();
    rect->offsetMax.x = start;
    Press("MapGrid/=Room");
    Press("Edit");
    EXPECT_FLOAT_EQ(rect->Size().x, 1080 + start);
    // Ten cells of 140 with an inset and gaps of 14 need 1554 pixels; the grid's first frame takes them.
    StepFrames();
    EXPECT_FLOAT_EQ(rect->Size().x, 1554);
    for (int i = 0; i < 3; ++i) {
      StepFrames();
      EXPECT_FLOAT_EQ(rect->Size().x, 1554);
    }
    BackToMain();
  }
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap::testing
