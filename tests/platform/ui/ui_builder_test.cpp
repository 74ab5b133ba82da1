// Building a scene's UI in code: where slots fall, and that the built controls work under the pointer.

#include "platform/ui/ui_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/transform.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_service.h"
#include "tests/support/engine_fixture.h"

namespace ui {
namespace {

class UiBuilderTest : public armod::testing::EngineTest {
 protected:
  // The canvas comes from the builder, so builder_ must stay declared before canvas_: members are
  // initialised in the order of their declaration.
  UiBuilderTest() : builder_(Engine()), canvas_(builder_.AddCanvas()) {}

  // The path is looked up below the canvas, as in "Name/Text". A path that is not found fails the
  // test and gives an empty rectangle, so the remaining checks still run.
  Rect ScreenRectOf(const std::string& path) {
    engine::Transform* found = canvas_.GetTransform().Find(path);
    EXPECT_NE(found, nullptr) << path;
    return found ? found->Owner().GetComponent<RectTransform>()->ScreenRect() : Rect{};
  }

  UiBuilder builder_;
  engine::SceneObject& canvas_;
};

void ExpectRectNear(const Rect& actual, const Rect& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-3f) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-3f) << what;
}

struct SlotCase {
  const char* name;
  SlotRow row;
  int slot;
  Rect expected;  // on the fixture's 1080x1920 screen
};

TEST_F(UiBuilderTest, SlotsShareTheirBandEquallyLessTheirGapsAndOffsets) {
  using Direction = SlotRow::Direction;
  // Gaps are shares of the whole screen, not of the slot. In "gaps at both sides" slot 1 starts at
  // 540, the leading 108 pixels move it to 648, and the trailing 54 leave a width of 378. Stacked
  // slots count from the top: a quarter is 480 high, and a trailing gap of 48 lifts the first
  // one's bottom from 1440 to 1488.
  const SlotCase cases[] = {
      {"first of four across the bottom tenth", {.count = 4, .to = 0.1f}, 0, {0, 0, 270, 192}},
      {"last of four", {.count = 4, .to = 0.1f}, 3, {810, 0, 270, 192}},
      {"gaps at both sides",
       {.count = 2, .from = 0.5f, .leading = 0.1f, .trailing = 0.05f},
       1,
       {648, 960, 378, 960}},
      {"pixel offsets on top of the anchors",
       {.count = 3, .to = 0, .offsetMin = {16, 16}, .offsetMax = {-16, 176}},
       1,
       {376, 16, 328, 160}},
      {"stacked from the top",
       {.count = 4, .direction = Direction::Down, .trailing = 0.025f},
       0,
       {0, 1488, 1080, 432}},
      {"stacked, the second",
       {.count = 4, .direction = Direction::Down, .trailing = 0.025f},
       1,
       {0, 1008, 1080, 432}},
      {"stacked within a band across",
       {.count = 2, .direction = Direction::Down, .from = 0.5f},
       1,
       {540, 0, 540, 960}},
  };
  for (const SlotCase& c : cases) {
    const std::string name = c.name;
    // The case's name is also the object's name, so it must be unique among the cases for the
    // lookup to find the right rectangle.
    builder_.AddRect(name, canvas_, c.row.Slot(c.slot));
    ExpectRectNear(ScreenRectOf(name), c.expected, name);
  }
}

TEST_F(UiBuilderTest, BuiltControlsAreNamedAsGivenAndTheirLabelsLetThePointerThrough) {
  // A second builder with its own settings works on the fixture's canvas. The toggle's label takes
  // its name from these settings, while the button's label is named in the call.
  UiBuilder builder(Engine(), {.fontSize = 30, .toggleLabelName = "Label"});
  const SlotRow row{.count = 3, .to = 0.1f};
  Button& button = builder.AddButton("Go", canvas_, row.Slot(0), "Go on", "GoText");
  Toggle& toggle = builder.AddToggle("Switch", canvas_, row.Slot(1), "Switch it", true);
  InputField& field = builder.AddInputField("Name", canvas_, row.Slot(2));
  int clicks = 0;
  const auto connection = button.onClick.Connect([&clicks] { ++clicks; });

  auto* label = canvas_.GetTransform().Find("Go/GoText")->Owner().GetComponent<Text>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "Go on");
  EXPECT_EQ(label->fontSize, 30);
  ASSERT_NE(canvas_.GetTransform().Find("Switch/Label"), nullptr);
  ASSERT_NE(canvas_.GetTransform().Find("Switch/Checkmark"), nullptr);

  // The centre of the button is covered by its label, so the click arrives only if the label lets
  // the pointer through.
  Tap(ScreenRectOf("Go").Center());
  EXPECT_EQ(clicks, 1) << "the label over the button takes no pointer";
  EXPECT_TRUE(toggle.graphic->IsVisible());
  // The toggle was built switched on, so one tap turns it off.
  Tap(ScreenRectOf("Switch").Center());
  EXPECT_FALSE(toggle.IsOn());
  EXPECT_FALSE(toggle.graphic->IsVisible()) << "the check mark shows only while the toggle is on";
  // The tap selects the field. The text is then typed into the service, not into the field, and
  // reaches it only through that selection.
  Tap(ScreenRectOf("Name").Center());
  Engine().Service<UiService>().TypeText("map 1");
  EXPECT_EQ(field.GetText(), "map 1");
  EXPECT_EQ(canvas_.GetTransform().Find("Name/Text")->Owner().GetComponent<Text>()->text, "map 1");
}

}  // namespace
}  // namespace ui
