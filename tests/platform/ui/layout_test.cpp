/*
 * Checks where elements end up on screen, from anchors and offsets, from pivots, and from grids
 * that override their children's own rectangles. Most checks read a rectangle straight after a
 * change, with no frame stepped, so positions must follow from current values. The last tests
 * compare these rectangles with what hit testing uses, so that an element is touched where it is
 * placed. Coordinates have y upwards from the lower left corner.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/grid_layout_group.h"
#include "platform/ui/ui_service.h"
#include "tests/platform/ui/ui_test_support.h"

namespace ui::testing {
namespace {

class LayoutTest : public UiTest {};

TEST_F(LayoutTest, StretchedElementFollowsItsAnchorsAndOffsets) {
  engine::SceneObject& panel = AddElement("Panel", {100, 200, 400, 300});
  auto* child = Engine().CreateObject("Child", &panel.GetTransform()).AddComponent<RectTransform>();
  child->anchorMin = {0, 0};
  child->anchorMax = {1, 1};
  child->offsetMin = {10, 20};
  child->offsetMax = {-30, -40};
  // The panel spans x 100 to 500 and y 200 to 500. The lower left corner is 100 + 10, 200 + 20;
  // the upper right is 500 - 30, 500 - 40, which leaves 360 by 240.
  EXPECT_EQ(child->ScreenRect(), (Rect{110, 220, 360, 240}));
}

TEST_F(LayoutTest, SettingScreenPositionOrSizeChangesTheRectangleAtOnce) {
  auto* rect = AddElement("Dragger", {0, 0, 100, 100}).GetComponent<RectTransform>();
  rect->pivot = {0.5f, 0.5f};
  rect->SetScreenPosition({300, 400});
  // The screen position is that of the pivot, here the middle, so the corner is 300 - 50, 400 -
  // 50. After resizing to 140 by 60 it is 300 - 70, 400 - 30.
  EXPECT_EQ(rect->ScreenRect(), (Rect{250, 350, 100, 100}));
  rect->SetSize({140, 60});
  EXPECT_EQ(rect->ScreenRect(), (Rect{230, 370, 140, 60})) << "resized around the pivot";
  EXPECT_EQ(rect->ScreenPosition(), (engine::Vector2{300, 400}));

  // A dock slides by moving both edge offsets; its width stays.
  rect->offsetMin.x -= 50;
  rect->offsetMax.x -= 50;
  EXPECT_EQ(rect->ScreenRect(), (Rect{180, 370, 140, 60}));
}

TEST_F(LayoutTest, CanvasCoversTheScreen) {
  EXPECT_EQ(CanvasObject().GetComponent<RectTransform>()->ScreenRect(), (Rect{0, 0, 1080, 1920}));
}

// One grid set-up with the rectangles its children should get. The number of expected rectangles
// also decides how many children are made. In the padding, the first value is the left side and
// the third the top.
struct GridCase {
  const char* name;
  Rect grid;
  RectOffset padding;
  engine::Vector2 cellSize;
  engine::Vector2 spacing;
  std::vector<Rect> expected;  // one per child, in child order
};

TEST_F(LayoutTest, GridPlacesChildrenRowByRowFromTheUpperLeft) {
  // In the last case the grid's top is at 400, so the first row sits at 400 - 5 - 50 = 345 and the
  // next at 345 - 10 - 50 = 285. Two cells and their gap need 220 of the 230 left inside the
  // padding; a third would need 340, so it wraps.
  const GridCase cases[] = {
      {"one row of prop cells (height 200: cells 140, pad 14)",
       {0, 0, 1000, 200},
       {14, 0, 0, 0},
       {140, 140},
       {14, 14},
       {{14, 60, 140, 140}, {168, 60, 140, 140}, {322, 60, 140, 140}}},
      {"one column of map cells (width 1000: cells 900 x 450, pad 90)",
       {0, 0, 1000, 1710},
       {0, 0, 90, 0},
       {900, 450},
       {90, 90},
       {{0, 1170, 900, 450}, {0, 630, 900, 450}, {0, 90, 900, 450}}},
      {"wraps when the width is used up",
       {100, 100, 250, 300},
       {10, 10, 5, 0},
       {100, 50},
       {20, 10},
       {{110, 345, 100, 50}, {230, 345, 100, 50}, {110, 285, 100, 50}}},
  };
  for (const GridCase& c : cases) {
    engine::SceneObject& grid = AddElement(c.name, c.grid);
    auto* layout = grid.AddComponent<GridLayoutGroup>();
    layout->padding = c.padding;
    layout->cellSize = c.cellSize;
    layout->spacing = c.spacing;
    std::vector<RectTransform*> children;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      // The 10 by 10 rectangle is a placeholder that the grid replaces. All children are added
      // before any is measured.
      children.push_back(AddElement("cell", {0, 0, 10, 10}, &grid).GetComponent<RectTransform>());
    }
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(children[i]->ScreenRect(), c.expected[i]) << c.name << ", child " << i;
    }
  }
}

TEST_F(LayoutTest, GridFollowsChildOrderAndSkipsInactiveChildren) {
  engine::SceneObject& grid = AddElement("Grid", {0, 0, 1000, 100});
  auto* layout = grid.AddComponent<GridLayoutGroup>();
  layout->cellSize = {100, 100};
  auto* a = AddElement("a", {}, &grid).GetComponent<RectTransform>();
  auto* b = AddElement("b", {}, &grid).GetComponent<RectTransform>();
  auto* c = AddElement("c", {}, &grid).GetComponent<RectTransform>();

  // The order becomes c, a, b, although c was created last.
  c->GetTransform().SetSiblingIndex(0);
  EXPECT_EQ(c->ScreenRect().x, 0);
  EXPECT_EQ(a->ScreenRect().x, 100);
  EXPECT_EQ(b->ScreenRect().x, 200);

  a->Owner().SetActive(false);
  EXPECT_EQ(b->ScreenRect().x, 100) << "an inactive child takes no cell";

  // Growing the grid's right edge moves nothing: cells hang from the left.
  grid.GetComponent<RectTransform>()->offsetMax.x += 500;
  EXPECT_EQ(b->ScreenRect().x, 100);
}

TEST_F(LayoutTest, ElementsUnderAGridAreHitInTheirCells) {
  engine::SceneObject& grid = AddElement("Grid", {0, 0, 1000, 100});
  grid.AddComponent<GridLayoutGroup>()->cellSize = {100, 100};
  // Both images ask for a place far from the grid, so a hit at (150, 50) can only come from the
  // cell they were given: the second spans x 100 to 200.
  AddImage("first", {500, 500, 10, 10}, &grid);
  AddImage("second", {500, 500, 10, 10}, &grid);
  const auto hits = Engine().Service<UiService>().RaycastAll({150, 50});
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front()->Owner().Name(), "second");
}

// The one walk that hit tests use gives every element the rectangle it reports itself: grids with children
// out of the layout, stretched children of cells, elements under an object without a rectangle, and a
// nested canvas's elements after its parent canvas's.
TEST_F(LayoutTest, ScreenLayoutHoldsTheRectangleEveryElementReports) {
  engine::SceneObject& grid = AddElement("Grid", {40, 100, 700, 400});
  auto* layout = grid.AddComponent<GridLayoutGroup>();
  layout->cellSize = {100, 60};
  layout->spacing = {10, 5};
  // Inside the left padding 693 pixels remain, enough for six cells (650) but not seven (760), so
  // the active cells fill more than one row. The first cell lies at x 40 + 7 = 47, y 500 - 9 - 60
  // = 431.
  layout->padding = {7, 0, 9, 0};
  std::vector<Image*> images;
  for (int i = 0; i < 9; ++i) {
    Image& cell = AddImage("cell" + std::to_string(i), {0, 0, 10, 10}, &grid);
    images.push_back(&cell);
    auto* label = Engine().CreateObject("label", &cell.GetTransform()).AddComponent<RectTransform>();
    label->anchorMin = {0, 0};
    label->anchorMax = {1, 1};
    label->offsetMin = {4, 4};
    label->offsetMax = {-4, -4};
    // Cells and labels alternate in the list, cell i at 2i and its label at 2i + 1, in the order
    // the layout should hold them. Index 4 below is therefore cell2.
    images.push_back(label->Owner().AddComponent<Image>());
  }
  images[4]->Owner().SetActive(false);  // takes no cell, and is not drawn
  engine::SceneObject& plain = Engine().CreateObject("plain", &CanvasObject().GetTransform());
  images.push_back(&AddImage("under plain", {500, 600, 50, 50}, &plain));
  engine::SceneObject& nested = AddElement("nested", {0, 0, 10, 10});
  nested.AddComponent<Canvas>();
  Image& inNested = AddImage("in nested", {20, 30, 10, 10}, &nested);
  StepFrames();

  const ScreenLayout screen = Engine().Service<UiService>().Layout();
  std::vector<Graphic*> expected;
  for (Image* image : images)
    if (image->IsActiveAndEnabled()) expected.push_back(image);
  // Added last and kept out of the list above, because the nested canvas's elements come after all
  // those of its parent.
  expected.push_back(&inNested);
  // Stops on a different count, since the loop below indexes both lists together.
  ASSERT_EQ(screen.Elements().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(screen.Elements()[i].graphic, expected[i]) << i;
    EXPECT_EQ(screen.Elements()[i].rect, expected[i]->ScreenRect()) << expected[i]->Owner().Name();
  }
  // Element 0 is the first cell and element 1 its label, inset by 4 on each side. At the label's
  // centre both are hit, the label first, and nothing else lies there.
  const ScreenLayout::Element& label = screen.Elements()[1];
  EXPECT_EQ(screen.RaycastFirst(label.rect.Center()), label.graphic) << "the label lies on its cell";
  EXPECT_EQ(screen.RaycastAll(label.rect.Center()).size(), 2u);
}

}  // namespace
}  // namespace ui::testing
