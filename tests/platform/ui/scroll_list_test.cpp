// A list taller than its place: dragging and the wheel move it within its ends, and only whole items show
// and take the pointer.

#include "platform/ui/scroll_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/transform.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/ui_service.h"
#include "tests/platform/ui/ui_test_support.h"

namespace ui::testing {
namespace {

constexpr int kItems = 10;
constexpr float kItemHeight = 100;
// The list is 300 pixels tall, so three items fit and the content can move 700 pixels.
const Rect kList{100, 500, 200, 300};

// Builds a list object holding a content object, which holds ten images in one column. The items
// get no place of their own: the layout group sets it, so their rectangles can be relied on only
// after the constructor has stepped frames.
class ScrollListTest : public UiTest {
 protected:
  ScrollListTest() {
    Image& back = AddImage("List", kList);
    back_ = &back;
    list_ = back.Owner().AddComponent<ScrollList>();
    engine::SceneObject& content = Engine().CreateObject("Content", &back.Owner().GetTransform());
    // Anchored to the list's top edge over its full width. The offsets run from -1000 to 0, so the
    // content starts at the top and hangs 1000 pixels down.
    auto* rect = content.AddComponentWith<RectTransform>([](RectTransform& r) {
      r.anchorMin = {0, 1};
      r.anchorMax = {1, 1};
      r.offsetMin = {0, -kItems * kItemHeight};
      r.offsetMax = {0, 0};
    });
    content.AddComponentWith<GridLayoutGroup>([](GridLayoutGroup& g) {
      g.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
      g.constraintCount = 1;
      g.cellSize = {150, kItemHeight};
    });
    for (int i = 0; i < kItems; ++i) {
      Image& item =
          *Engine().CreateObject("Item" + std::to_string(i), &content.GetTransform()).AddComponent<Image>();
      item.Owner().AddComponent<RectTransform>();
      items_.push_back(&item);
    }
    list_->content = rect;
    StepFrames();
  }

  // The items the layout draws, by index.
  std::vector<int> Shown() {
    std::vector<int> shown;
    // Takes a new layout at each call, so step a frame after a change before asking. Items are
    // matched by pointer and come out in index order, whatever order they are drawn in.
    const ScreenLayout layout = Engine().Service<UiService>().Layout();
    for (int i = 0; i < kItems; ++i) {
      for (const auto& element : layout.Elements()) {
        if (element.graphic == items_[static_cast<std::size_t>(i)]) shown.push_back(i);
      }
    }
    return shown;
  }

  void Drag(engine::Vector2 from, float up) {
    PressFinger(0, from);
    StepFrames();
    // The way is split into four moves with a frame after each, so the list sees a drag and not
    // one jump. For 250 pixels each move is 62.5.
    for (int step = 1; step <= 4; ++step) {
      MoveFinger(0, from + engine::Vector2(0, up * static_cast<float>(step) / 4));
      StepFrames();
    }
    ReleaseFinger(0);
    StepFrames();
  }

  void Wheel(float notches, engine::Vector2 at) {
    Engine().GetInput().SetMousePosition(at);
    Engine().GetInput().ScrollMouse(notches);
    StepFrames();
  }

  Image* back_ = nullptr;
  ScrollList* list_ = nullptr;
  std::vector<Image*> items_;
};

TEST_F(ScrollListTest, OnlyWholeItemsShowAndTakeThePointer) {
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2}));

  // The list now shows the content from 130 to 430. Item 1 (100 to 200) and item 4 (400 to 500)
  // are cut, which leaves items 2 and 3 whole.
  list_->ScrollTo(130);
  StepFrames();
  EXPECT_EQ(Shown(), (std::vector<int>{2, 3})) << "items cut by either edge are hidden";
  // Item 1 sticks out of the list's top: where it lies within the list, the list's background is hit.
  const engine::Vector2 onItem1{items_[1]->ScreenRect().Center().x, 780};
  EXPECT_EQ(Engine().Service<UiService>().Layout().RaycastFirst(onItem1), back_);
  EXPECT_EQ(Engine().Service<UiService>().Layout().RaycastFirst(items_[2]->ScreenRect().Center()), items_[2]);
}

struct ScrollCase {
  const char* name;
  float startScroll;
  // A finger drag up by `drag` pixels from `from`, or, when `notches` is not zero, the wheel there.
  engine::Vector2 from;
  float drag;
  float notches;
  float expected;
};

TEST_F(ScrollListTest, DragsAndTheWheelMoveTheContentWithinItsEnds) {
  const engine::Vector2 onList{200, 650};
  // Sums beyond the ends are held there: 600 + 400 stops at 700, and 100 - 400 stops at 0. The
  // wheel rows fix 120 pixels a notch, so -2 notches lead from 0 to 240. The point at x = 600 is
  // right of the list, which ends at 300.
  const ScrollCase cases[] = {
      {"a drag up shows what lies below", 0, onList, 250, 0, 250},
      {"a drag down shows what lies above", 400, onList, -150, 0, 250},
      {"no further than the last item", 600, onList, 400, 0, 700},
      {"no further than the first item", 100, onList, -400, 0, 0},
      {"a drag that starts off the list", 0, {600, 650}, 250, 0, 0},
      {"the wheel turned towards the user", 0, onList, 0, -2, 240},
      {"the wheel turned away", 400, onList, 0, 1, 280},
      {"the wheel off the list", 400, {600, 650}, 0, 1, 400},
  };
  for (const ScrollCase& c : cases) {
    // The cases share one list, so each sets its own start and lets a frame pass before the
    // gesture.
    list_->ScrollTo(c.startScroll);
    StepFrames();
    if (c.notches != 0) {
      Wheel(c.notches, c.from);
    } else {
      Drag(c.from, c.drag);
    }
    EXPECT_NEAR(list_->Scroll(), c.expected, 1e-3f) << c.name;
  }
}

TEST_F(ScrollListTest, ADragOnAControlCoveringTheListLeavesItWhereItIs) {
  // Added last, so it lies over the list. The drag starts inside the list's rectangle too, but the
  // popup is what the finger hits.
  AddImage("Popup", {50, 550, 400, 200});
  StepFrames();
  Drag({200, 650}, 250);
  EXPECT_EQ(list_->Scroll(), 0);
}

TEST_F(ScrollListTest, AContentThatShrinksIsBroughtBackWithinReach) {
  list_->ScrollTo(700);
  StepFrames();
  // The bottom is set from the present top, so the height becomes 400 wherever the content has
  // been scrolled to. With 300 pixels in view only 100 are left to scroll, and items 1 to 3 fill
  // the list.
  list_->content->offsetMin.y = list_->content->offsetMax.y - 4 * kItemHeight;
  StepFrames();
  EXPECT_NEAR(list_->Scroll(), 100, 1e-3f);
  EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace ui::testing
