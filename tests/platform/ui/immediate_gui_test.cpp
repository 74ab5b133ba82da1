/*
 * Checks the labels that scripts issue in their OnGui pass by reading them back from the GUI
 * service. An overlay script draws one label per string; tests set its strings, step a frame to
 * run the pass, and compare the rectangles, styles and texts recorded.
 */
#include "platform/ui/immediate_gui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/script.h"
#include "tests/support/engine_fixture.h"

namespace ui::testing {
namespace {

class LineOverlay : public engine::Script {
 public:
  std::vector<std::string> lines;

 protected:
  void OnGui() override {
    ImmediateGui& gui = GetEngine().Service<ImmediateGui>();
    gui.SetColor(engine::kRed);
    GuiStyle style;
    style.textColor = {1, 0, 0, 1};
    style.fontSize = 26;
    for (const std::string& line : lines) gui.Label(line, style);
  }
};

class ImmediateGuiTest : public armod::testing::EngineTest {};

TEST_F(ImmediateGuiTest, LabelsStackFromTheTopLeftInDrawingOrder) {
  auto* overlay = Engine().CreateObject("Overlay").AddComponent<LineOverlay>();
  overlay->lines = {"first", "second\nwith a second line"};
  StepFrames();

  const ImmediateGui& gui = Engine().Service<ImmediateGui>();
  ASSERT_EQ(gui.Labels().size(), 2u);
  const float line = ImmediateGui::LineHeight(26);
  EXPECT_EQ(gui.Labels()[0].rect, (Rect{0, 1920 - line, 1080, line}));
  // Rectangles are measured from the bottom of a 1920 high screen. The first label takes the top
  // line; the second holds a line break, so it is two lines high and its lower edge is three lines
  // down.
  EXPECT_EQ(gui.Labels()[1].rect, (Rect{0, 1920 - 3 * line, 1080, 2 * line}));
  EXPECT_EQ(gui.Labels()[0].color, engine::kRed) << "red text under a red GUI colour stays red";
  EXPECT_FALSE(gui.Labels()[0].style.background) << "no background";
  EXPECT_EQ(gui.Labels()[0].style.fontSize, 26);
}

TEST_F(ImmediateGuiTest, EachPassStartsEmptyWithAWhiteGuiColour) {
  auto* overlay = Engine().CreateObject("Overlay").AddComponent<LineOverlay>();
  overlay->lines = {"a", "b"};
  // Two passes, so labels carried over would show up as a, b, a, b.
  StepFrames(2);
  EXPECT_EQ(Engine().Service<ImmediateGui>().LabelTexts(), (std::vector<std::string>{"a", "b"}));

  overlay->lines = {"c"};
  StepFrames();
  EXPECT_EQ(Engine().Service<ImmediateGui>().LabelTexts(), (std::vector<std::string>{"c"}));

  overlay->SetEnabled(false);
  StepFrames();
  EXPECT_TRUE(Engine().Service<ImmediateGui>().Labels().empty());
  // The overlay set red in earlier passes; white here shows that the colour does not outlast them.
  EXPECT_EQ(Engine().Service<ImmediateGui>().GetColor(), engine::kWhite);
}

}  // namespace
}  // namespace ui::testing
