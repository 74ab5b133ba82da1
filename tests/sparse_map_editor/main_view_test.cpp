// The editor's main view: the start state, the pulse of Create, selection, deleting one map, the recycle
// bin, the dock and where the controls lie.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/engine/color.h"
#include "platform/engine/file_service.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_service.h"
#include "sparse_map_editor/main_view_controller.h"
#include "sparse_map_editor/map_dock_controller.h"
#include "tests/sparse_map_editor/editor_fixture.h"

namespace SpatialMap_SparseSpatialMap::testing {
namespace {

// The pulse of Create is measured through this single number: the colour goes to HSV and only its
// saturation, from 0 to 1, is kept.
float Saturation(engine::Color color) {
  float h = 0, s = 0, v = 0;
  engine::RgbToHsv(color, h, s, v);
  return s;
}

// Adds one layout check to the editor fixture. Its numbers assume a portrait screen of 1080 by
// 1920 pixels, so another simulated screen size would need them changed.
class MainViewTest : public EditorTest {
 protected:
  // Every shown UI element of a view stays off the 300-pixel square at the screen's centre, and every
  // named control lies on the screen.
  void ExpectLayout(const std::vector<std::string>& controls, bool centreFree) {
    // The square is centred on the screen: (1080 - 300) / 2 = 390 and (1920 - 300) / 2 = 810.
    const ui::Rect centre{390, 810, 300, 300};
    if (centreFree) {
      const ui::ScreenLayout layout = Engine().Service<ui::UiService>().Layout();
      for (const auto& [graphic, r] : layout.Elements()) {
        // Two rectangles overlap when they do so on both axes. The comparisons are strict, so an
        // element whose right edge lies exactly at x = 390 only touches the square and passes.
        const bool overlaps = r.Min().x < centre.Max().x && r.Max().x > centre.Min().x &&
                              r.Min().y < centre.Max().y && r.Max().y > centre.Min().y;
        EXPECT_FALSE(overlaps) << graphic->Owner().Name();
      }
    }
    for (const std::string& name : controls) {
      engine::SceneObject* object = Find(name);
      // A missing control ends this helper at once, which keeps the next line from using a null
      // pointer. The calling test still goes on after it.
      ASSERT_NE(object, nullptr) << name;
      const ui::Rect r = object->GetComponent<ui::RectTransform>()->ScreenRect();
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.Max().x <= 1080 && r.Max().y <= 1920) << name;
    }
  }
};

// The hidden views are read through their own active flag, while Shown also needs the whole chain
// of parents to be active. Usable throws for a control that is not shown, so the checks on Edit
// and Preview also prove that both buttons are visible but disabled.
TEST_F(MainViewTest, TheSceneStartsInTheMainViewWithNothingSelected) {
  Load();
  EXPECT_TRUE(Shown("MainView"));
  EXPECT_FALSE(Manager().CreateView->Owner().ActiveSelf());
  EXPECT_FALSE(Manager().EditView->Owner().ActiveSelf());
  EXPECT_FALSE(Manager().PreviewView->ActiveSelf());
  EXPECT_FALSE(Usable("Edit"));
  EXPECT_FALSE(Usable("Preview"));
  EXPECT_FALSE(Shown("ClearPupup"));
  EXPECT_EQ(TextOf("Status"), "");
  EXPECT_EQ(TextOf("RecycleBinText"), "Delete all maps and caches");
  EXPECT_EQ(Manager().SessionObject(), nullptr);
  EXPECT_TRUE(Shown("MapDock"));
  EXPECT_FALSE(Shown("OpenButton"));
  // Templates are no scene objects: a name search finds none.
  EXPECT_EQ(Engine().Find("Cube"), nullptr);
  EXPECT_EQ(Engine().Find("LumoSession"), nullptr);
}

TEST_F(MainViewTest, CreatePulsesOnlyWhileTheListIsEmpty) {
  Load();
  // Both start at the opposite end of the range, so the first sample replaces them.
  float lowest = 1, highest = 0;
  // The fixture steps 64 frames a second, so this samples seven seconds, frame by frame, to catch
  // the lowest and the highest point of the pulse.
  for (int i = 0; i < 64 * 7; ++i) {
    StepFrames();
    const float s = Saturation(Get<ui::Button>("Create").Colors().normalColor);
    lowest = std::min(lowest, s);
    highest = std::max(highest, s);
  }
  EXPECT_NEAR(lowest, 0.2f, 1e-3f);
  EXPECT_NEAR(highest, Saturation(MainViewController::kCreateNormal), 1e-3f);

  // A cell ends the pulse on the next frame with the fixed tints back.
  StoreMap("First");
  // The map was stored after the scene had loaded, so the test goes to the create view and back
  // for the list to pick it up. The path names the view because other views have a BackButton too.
  Press("Create");
  Press("CreateView/BackButton");
  // Several frames in a row are read because a pulse that still ran could show the normal tint on
  // one of them by chance.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Get<ui::Button>("Create").Colors().normalColor, MainViewController::kCreateNormal)
        << "frame " << i;
    StepFrames();
  }
  const ui::ColorBlock colors = Get<ui::Button>("Create").Colors();
  EXPECT_EQ(colors.normalColor, MainViewController::kCreateNormal);
  EXPECT_EQ(colors.highlightedColor, MainViewController::kCreateHighlighted);
  EXPECT_EQ(colors.pressedColor, MainViewController::kCreatePressed);
  // One more second shows that the pulse does not start again while the list has a cell.
  StepFrames(64);
  EXPECT_EQ(Get<ui::Button>("Create").Colors().normalColor, MainViewController::kCreateNormal);
}

TEST_F(MainViewTest, CellsAreSelectedIndependentlyAndTheButtonsFollow) {
  StoreMap("One");
  StoreMap("Two");
  Load();
  ASSERT_EQ(Grid().CellCount(), 2);
  const std::string one = "MapGrid/=One";
  const std::string two = "MapGrid/=Two";
  // What to press, then the expected number of selected maps and whether Edit and Preview are
  // usable.
  struct Step {
    std::string press;
    std::size_t selected;
    bool edit;
    bool preview;
  };
  // A press toggles its own cell only. The selection runs {One}, {One, Two}, {Two}, {}, {Two}:
  // Edit needs exactly one selected map, Preview at least one. The steps build on each other, so
  // their order matters.
  const Step steps[] = {{one, 1, true, true},
                        {two, 2, false, true},
                        {one, 1, true, true},
                        {two, 0, false, false},
                        {two, 1, true, true}};
  for (const Step& step : steps) {
    Press(step.press);
    EXPECT_EQ(Manager().SelectedMaps().size(), step.selected) << step.press;
    EXPECT_EQ(Usable("Edit"), step.edit) << step.press;
    EXPECT_EQ(Usable("Preview"), step.preview) << step.press;
  }
  // The selected cell's look and its delete button.
  auto& cell = *Object(two).GetComponent<MapCellController>();
  EXPECT_TRUE(cell.Selected());
  EXPECT_EQ(Object(two).GetComponent<ui::Image>()->color, MapCellController::kAccent);
  EXPECT_TRUE(Shown(two + "/DeleteButton"));
  EXPECT_FALSE(Shown(one + "/DeleteButton"));
}

// Both maps are selected before One is deleted, which shows that the deletion takes only its own
// map out of the selection and leaves Two selected.
TEST_F(MainViewTest, DeletingASelectedMapDropsItsFileAndItsSelection) {
  const MapMeta one = StoreMap("One");
  StoreMap("Two");
  Load();
  Press("MapGrid/=One");
  Press("MapGrid/=Two");
  Press("MapGrid/=One/DeleteButton");
  StepFrames();
  EXPECT_EQ(Grid().CellCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(MetaFolder() / (one.Map.ID + ".meta")));
  // An assertion rather than an expectation, because the next line indexes the first element.
  ASSERT_EQ(Manager().SelectedMaps().size(), 1u);
  EXPECT_EQ(Manager().SelectedMaps()[0]->Map.Name, "Two");
  ASSERT_FALSE(Popups().empty());
  EXPECT_EQ(Popups().back().text,
            "DELETED: {(Sample) Meta Data}\nNOT DELETED: {Map Cache, Map on Server}\n"
            "Use recycle bin button to delete map cache\nUse web develop center to manage maps on server");
  EXPECT_EQ(Popups().back().seconds, 5);
  // The map itself stays in the service.
  EXPECT_EQ(Service().StoredMapIds().size(), 2u);
}

TEST_F(MainViewTest, TheRecycleBinInBothModesAndWhenTheCacheCannotBeCleared) {
  // The cells and files are those left after the bin was confirmed. Two maps are stored for each
  // case, so 2 means that the metadata was kept and 0 that it went.
  struct Case {
    const char* what;
    bool cacheOnly;
    bool cacheBroken;
    int cells;
    int files;
    std::string popup;
  };
  const Case cases[] = {
      {"all", false, false, 0, 0,
       "DELETED: {(Sample) Meta Data, Map Cache}\nNOT DELETED: {Map on Server}\n"
       "Use web develop center to manage maps on server"},
      {"cache only", true, false, 2, 2,
       "DELETED: {Map Cache}\nNOT DELETED: {Map on Server, (Sample) Meta Data}\n"
       "Use web develop center to manage maps on server"},
      {"cache broken", true, true, 2, 2, "Fail to clear map cache: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases run in one engine and one data folder, so the metadata of the case before has to
    // go first.
    std::filesystem::remove_all(MetaFolder());
    StoreMap("One");
    StoreMap("Two");
    Load();
    // Set after Load, on the manager of the scene that was just loaded, and before the bin is
    // pressed.
    Manager().MainViewRecycleBinClearMapCacheOnly = c.cacheOnly;
    const auto cache = AppDataPath() / "SparseSpatialMapCache";
    std::filesystem::remove_all(cache);
    if (c.cacheBroken) {
      // A plain file at the path of the cache folder makes clearing fail, and the popup then has
      // to report it.
      std::ofstream(cache) << "a file where the cache folder belongs";
    } else {
      std::filesystem::create_directories(cache);
      std::ofstream(cache / "x.map") << "{}";
    }
    Press("MapGrid/=One");
    // Drops what the setup logged, so that the single error expected below can only come from the
    // bin.
    ClearLog();
    Press("RecycleBin");
    ASSERT_TRUE(Shown("ClearPupup"));
    Press("ClearOK");
    StepFrames();
    EXPECT_FALSE(Shown("ClearPupup"));
    EXPECT_EQ(Grid().CellCount(), c.cells);
    EXPECT_EQ(MetaFiles(), c.files);
    // One was selected before the press. It stays selected while its cell stays, and clearing the
    // metadata empties the selection as well.
    EXPECT_EQ(Manager().SelectedMaps().size(), c.cells == 0 ? 0u : 1u);
    EXPECT_EQ(Usable("Preview"), c.cells != 0);
    ASSERT_FALSE(Popups().empty());
    if (c.cacheBroken) {
      // Only the start is compared, since rfind with position 0 matches a prefix. What follows is
      // the reason for the failure, which is not fixed here.
      EXPECT_EQ(Popups().back().text.rfind(c.popup, 0), 0u) << Popups().back().text;
      EXPECT_EQ(LoggedTexts(engine::LogLevel::Error).size(), 1u);
      EXPECT_TRUE(std::filesystem::is_regular_file(cache));
    } else {
      EXPECT_EQ(Popups().back().text, c.popup);
      EXPECT_FALSE(std::filesystem::exists(cache));
    }
    EXPECT_EQ(Popups().back().seconds, 5);
    std::filesystem::remove_all(cache);
  }
}

// A file that cannot be deleted keeps its map listed, and the user is told so instead of "DELETED"
// (deliberately: the store's result is acted on).
TEST_F(MainViewTest, AMetadataFileThatCannotBeDeletedStaysListedAndIsToldAsSuch) {
  struct Case {
    const char* what;
    const char* control;
    // The recycle bin asks first and needs ClearOK, whereas the delete button of a cell acts at
    // once.
    bool confirm;
  };
  const Case cases[] = {{"the cell's delete", "MapGrid/=One/DeleteButton", false},
                        {"the recycle bin", "RecycleBin", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(MetaFolder());
    StoreMap("One");
    Load();
    Press("MapGrid/=One");
    // Deleting now fails with EROFS, whose system text "Read-only file system" ends the expected
    // popup. The fault is set only after the map has been stored and selected.
    Engine().Files().SetWriteFault(engine::WriteFault{engine::WriteStep::Delete, 1, EROFS, false});
    Press(c.control);
    if (c.confirm) Press("ClearOK");
    StepFrames();
    EXPECT_EQ(Grid().CellCount(), 1);
    EXPECT_EQ(MetaFiles(), 1);
    ASSERT_FALSE(Popups().empty());
    EXPECT_EQ(Popups().back().text, "NOT DELETED: {(Sample) Meta Data} of One: Read-only file system");
    EXPECT_EQ(Popups().back().seconds, 5);
    // The test is for a prefix because "NOT DELETED: ..." also contains the word DELETED. No popup
    // in the queue may claim a deletion, not just the last one.
    for (const auto& m : Popups()) EXPECT_NE(m.text.rfind("DELETED", 0), 0u) << m.text;
    // Without this the fault would stay set for the next case.
    Engine().Files().SetWriteFault(std::nullopt);
  }
}

TEST_F(MainViewTest, TapsOnTheCameraPictureSlideTheDockAndTapsOnControlsDoNot) {
  StoreMap("One");
  Load();
  auto& dock = Get<ui::RectTransform>("MapDock");
  const float width = dock.Size().x;
  // Fully hidden means moved left by the dock's own width plus 1% of the screen width, 10.8
  // pixels.
  const float hidden = -(width + 0.01f * 1080);
  // A tap on a cell or a button is no tap on the picture.
  Press("MapGrid/=One");
  Press("MapGrid/=One");
  // At 64 frames a second this is longer than a full slide takes, so a slide started by mistake
  // would show in the offset.
  StepFrames(70);
  EXPECT_EQ(dock.offsetMax.x, 0);
  // The picture: the dock slides out at one screen width a second and the open button shows at the end.
  Tap(ScreenCentre());
  StepFrames(10);
  EXPECT_LT(dock.offsetMax.x, 0);
  EXPECT_FALSE(Shown("OpenButton"));
  StepFrames(60);
  // Both offsets end at the same value, so the dock was moved as a whole and not resized.
  EXPECT_FLOAT_EQ(dock.offsetMin.x, hidden);
  EXPECT_FLOAT_EQ(dock.offsetMax.x, hidden);
  EXPECT_TRUE(Shown("OpenButton"));
  // A tap starts the way back; one during it turns round from where the dock is.
  Tap(ScreenCentre());
  StepFrames(5);
  const float midway = dock.offsetMax.x;
  EXPECT_GT(midway, hidden);
  EXPECT_LT(midway, 0);
  Tap(ScreenCentre());
  // The tap itself takes frames in which the dock may still travel. One frame is 1080 / 64 =
  // 16.875 pixels, so up to three frames, about 50.6 pixels, are allowed beyond midway.
  EXPECT_LT(dock.offsetMax.x, midway + 1080.0f / 64 * 3);
  StepFrames(3);
  EXPECT_LT(dock.offsetMax.x, midway);
  EXPECT_FALSE(Shown("OpenButton"));
  StepFrames(70);
  EXPECT_TRUE(Shown("OpenButton"));
  // The open button brings it back; a long frame never pushes it past its place.
  Press("OpenButton");
  // One step of five seconds at 1080 pixels a second would carry the dock 5400 pixels, so the
  // offset has to be clamped at its end position.
  Engine().Step(5);
  StepFrames();
  EXPECT_EQ(dock.offsetMin.x, 0);
  EXPECT_EQ(dock.offsetMax.x, 0);
  Tap(ScreenCentre());
  Engine().Step(5);
  StepFrames();
  EXPECT_FLOAT_EQ(dock.offsetMax.x, hidden);
}

TEST_F(MainViewTest, TheGridSizesItsCellsFromItsWidth) {
  StoreMap("One");
  StoreMap("Two");
  StoreMap("Three");
  Load();
  auto& layout = Get<ui::GridLayoutGroup>("MapGrid");
  const float width = Get<ui::RectTransform>("MapGrid").Size().x;
  // A cell takes 90% of the grid's width and is half as high as wide, with a padding of a tenth of
  // its width cut to whole pixels. A width of 400 gives cells of 360 by 180 and a padding of 36,
  // so three maps need (180 + 36) * 3 + 36 = 684 in height.
  const float w = width * 0.9f;
  const int pad = static_cast<int>(w * 0.1f);
  EXPECT_FLOAT_EQ(layout.cellSize.x, w);
  EXPECT_FLOAT_EQ(layout.cellSize.y, w * 0.5f);
  EXPECT_EQ(layout.padding.top, pad);
  EXPECT_FLOAT_EQ(Get<ui::RectTransform>("MapGrid").Size().y, (w * 0.5f + pad) * 3 + pad);
}

TEST_F(MainViewTest, ControlsLieOnTheScreenAndLeaveItsCentreFree) {
  StoreMap("One");
  Load();
  ExpectLayout({"Create", "Edit", "Preview", "RecycleBin", "Back", "MapDock", "Status"}, true);
  Press("RecycleBin");
  // The popup lies over the middle of the screen, so only the bounds of its controls are checked.
  ExpectLayout({"ClearPupup", "ClearOK", "ClearCancel"}, false);
  Press("ClearCancel");
  Press("MapGrid/=One");
  Tap(ScreenCentre());
  StepFrames(80);
  ExpectLayout({"OpenButton"}, true);
  Press("OpenButton");
  StepFrames(80);
  Press("Preview");
  StepFrames(5);
  ExpectLayout({"PreviewView/BackButton"}, true);
  Press("PreviewView/BackButton");
  // Edit needs exactly one selected map. This press relies on nothing being selected after the
  // preview, since pressing a selected cell would deselect it.
  Press("MapGrid/=One");
  Press("Edit");
  StepFrames(5);
  ExpectLayout({"EditView/BackButton"}, true);
  Press("EditView/BackButton");
  Press("Create");
  ExpectLayout({"SaveButton", "TipsButton", "CreateView/BackButton"}, true);
  Press("TipsButton");
  ExpectLayout({"Tips"}, true);
  AddPointsInView(50);
  StepUntil([&] { return Usable("SaveButton"); }, "Save");
  Press("SaveButton");
  // Gives the popup time to grow to full size, so that its final rectangles are measured.
  StepFrames(15);
  ExpectLayout({"UploadPopup", "MapNameInput", "UploadOKButton", "UploadCancelButton", "SnapshotButton",
                "PreviewToggle", "PreviewImage", "PreviewImageBorder", "InfoWithPreview", "SaveStatus"},
               false);
}

TEST_F(MainViewTest, AListOfMoreMapsThanFitScrollsSoEveryCellCanBeSelected) {
  constexpr int kMaps = 14;
  for (int i = 1; i <= kMaps; ++i) StoreMap("Map " + std::to_string(i));
  Load();
  ASSERT_EQ(Grid().CellCount(), kMaps);
  const ui::Rect dock = Get<ui::RectTransform>("MapDock").ScreenRect();
  const engine::SceneObject& grid = Object("MapGrid");
  const auto cell = [&](int i) -> engine::SceneObject& { return grid.GetTransform().GetChild(i).Owner(); };
  // A cell is there for the user when what the pointer hits at its centre is the cell or a part of it.
  const auto reachable = [&](int i) {
    // The hit test alone is not enough: the cell's whole height must also lie within the dock, so
    // a cell that is cut off at the dock's edge counts as out of reach.
    const ui::Rect r = cell(i).GetComponent<ui::RectTransform>()->ScreenRect();
    const ui::Graphic* hit = Engine().Service<ui::UiService>().Layout().RaycastFirst(r.Center());
    return hit != nullptr && (&hit->Owner() == &cell(i) || hit->Owner().Parent() == &cell(i)) &&
           r.y >= dock.y && r.Top() <= dock.Top();
  };
  EXPECT_TRUE(reachable(0));
  EXPECT_FALSE(reachable(kMaps - 1)) << "the last cell starts below the dock";

  // A finger drags the list up from the dock's strip beside the cells, which selects none of them.
  const engine::Vector2 strip{dock.x + dock.width - 8, dock.y + 100};
  PressFinger(0, strip);
  StepFrames();
  // Ten moves of 140 pixels, each with its own frame, add up to a drag of 1400 pixels upwards.
  for (int step = 1; step <= 10; ++step) {
    MoveFinger(0, strip + engine::Vector2(0, 140.0f * static_cast<float>(step)));
    StepFrames();
  }
  ReleaseFinger(0);
  StepFrames();
  EXPECT_TRUE(Manager().SelectedMaps().empty());
  EXPECT_FALSE(reachable(0)) << "the first cell went up out of the dock";
  ASSERT_TRUE(reachable(kMaps - 1));
  Tap(cell(kMaps - 1).GetComponent<ui::RectTransform>()->ScreenRect().Center());
  ASSERT_EQ(Manager().SelectedMaps().size(), 1u);
  // Compares pointers: the selection holds the very record that the cell shows, not an equal copy.
  EXPECT_EQ(Manager().SelectedMaps()[0], cell(kMaps - 1).GetComponent<MapCellController>()->GetMapMeta());
  EXPECT_TRUE(Usable("Edit"));

  // The wheel over the dock brings the first cell back.
  Engine().GetInput().SetMousePosition(strip);
  Engine().GetInput().ScrollMouse(20);
  StepFrames();
  EXPECT_TRUE(reachable(0));
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap::testing
