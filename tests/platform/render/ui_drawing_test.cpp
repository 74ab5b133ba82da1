/*
 * Draws UI elements through the engine and judges them by the pixels that reach the screen. The
 * fixture sets up one canvas, and elements placed under it take their rectangles in screen pixels,
 * so the numbers given to an element can be used again to read its area back. Tests change a
 * component, step frames so the change is drawn, and then sample single pixels, count the changed
 * ones or measure the box around everything drawn. The measuring relies on a black camera
 * background.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "tests/platform/render/render_fixture.h"

namespace render::testing {
namespace {

using engine::Color32;

class UiDrawingTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A skip in the base set-up only returns from that function, so it has to be checked again
    // here before the engine is used.
    if (IsSkipped()) return;
    canvas_ = &Engine().CreateObject("Canvas");
    canvas_->AddComponent<ui::Canvas>();
    canvas_->AddComponent<ui::RectTransform>();
  }

  // An element with its lower left corner and size in screen pixels.
  engine::SceneObject& AddElement(std::string name, ui::Rect rect) {
    engine::SceneObject& object = Engine().CreateObject(std::move(name), &canvas_->GetTransform());
    auto* transform = object.AddComponent<ui::RectTransform>();
    // With both anchors on the parent's lower left corner, the offsets are plain distances from
    // it. {40, 30, 80, 60} gives offsets (40, 30) and (120, 90).
    transform->anchorMin = transform->anchorMax = {0, 0};
    transform->pivot = {0, 0};
    transform->offsetMin = rect.Min();
    transform->offsetMax = rect.Max();
    return object;
  }

  // Pixels in the rectangle that differ from `background`.
  int PixelsOtherThan(ui::Rect rect, Color32 background) {
    int count = 0;
    // The upper bounds are excluded, so {0, 52, 160, 16} reads rows 52 to 67. Nothing is clipped,
    // so the rectangle must lie on the screen.
    for (int y = static_cast<int>(rect.y); y < static_cast<int>(rect.Top()); ++y) {
      for (int x = static_cast<int>(rect.x); x < static_cast<int>(rect.x + rect.width); ++x) {
        if (!ColorNear(Pixel(x, y), background, 30)) ++count;
      }
    }
    return count;
  }

  // The smallest rectangle around the pixels that differ from black, over the whole screen.
  ui::Rect Ink() {
    // The bounds start inside out, so the first drawn pixel sets all four. If there is none, x1
    // stays -1 and the result is an empty rectangle.
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (ColorNear(Pixel(x, y), {0, 0, 0, 255}, 30)) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    if (x1 < 0) return {};
    // The bounds include their last pixel, hence the 1: columns 20 to 43 are 24 wide.
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0 + 1),
            static_cast<float>(y1 - y0 + 1)};
  }

  engine::SceneObject* canvas_ = nullptr;
};

TEST_F(UiDrawingTest, AButtonShowsItsImageInTheTintOfItsState) {
  AddCamera("Camera", engine::kBlack);
  engine::SceneObject& object = AddElement("Button", {40, 30, 80, 60});
  auto* image = object.AddComponentWith<ui::Image>([](ui::Image& i) { i.color = engine::kWhite; });
  auto* button = object.AddComponentWith<ui::Button>([&](ui::Button& b) { b.targetGraphic = image; });
  ui::ColorBlock colors = button->Colors();
  colors.normalColor = {0, 1, 0, 1};
  colors.disabledColor = {1, 0, 0, 1};
  colors.fadeDuration = 0;
  button->SetColors(colors);
  StepFrames();
  // The button spans x 40 to 120 and y 30 to 90, so (80, 60) is its centre and x 20 lies to its
  // left.
  EXPECT_TRUE(ColorNear(Pixel(80, 60), {0, 255, 0, 255})) << "white times the normal tint";
  EXPECT_TRUE(ColorNear(Pixel(20, 60), {0, 0, 0, 255})) << "beside the button";
  button->SetInteractable(false);
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(80, 60), {255, 0, 0, 255})) << "the disabled tint";
}

TEST_F(UiDrawingTest, TextAndLabelsDrawTheirLettersInsideTheirRectangles) {
  AddCamera("Camera", engine::kBlack);
  engine::SceneObject& object = AddElement("Text", {10, 70, 140, 40});
  object.AddComponentWith<ui::Text>([](ui::Text& t) {
    t.text = "Hé, AR!";
    t.fontSize = 24;
    t.color = engine::kWhite;
  });
  auto* gui = &Engine().Service<ui::ImmediateGui>();
  // Labels are issued from OnGui, so a script is needed to draw one. Its gui pointer must be set
  // before the first pass.
  struct Labeller : engine::Script {
    ui::ImmediateGui* gui = nullptr;
    static ui::GuiStyle Style() {
      ui::GuiStyle style;
      style.textColor = engine::kRed;
      style.fontSize = 20;
      return style;
    }
    void OnGui() override { gui->Label(ui::Rect{10, 10, 140, 40}, "label", Style()); }
  };
  Engine().CreateObject("Labeller").AddComponentWith<Labeller>([&](Labeller& l) { l.gui = gui; });
  StepFrames();

  EXPECT_GT(PixelsOtherThan({10, 70, 140, 40}, {0, 0, 0, 255}), 40) << "the text's letters";
  EXPECT_GT(PixelsOtherThan({10, 10, 140, 40}, {0, 0, 0, 255}), 40) << "the label's letters";
  EXPECT_EQ(PixelsOtherThan({0, 52, 160, 16}, {0, 0, 0, 255}), 0) << "nothing between them";
  bool red = false;
  for (int y = 10; y < 50 && !red; ++y) {
    // Each pixel overwrites the flag, so both loops must stop at the first red one or a later
    // black pixel would clear it.
    for (int x = 10; x < 150 && !red; ++x) red = Pixel(x, y).r > 150 && Pixel(x, y).g < 60;
  }
  EXPECT_TRUE(red) << "the label in its style's colour";
}

TEST_F(UiDrawingTest, TextSitsInItsRectangleAsItsLayoutSaysAndWrapsAtSpaces) {
  AddCamera("Camera", engine::kBlack);
  ui::Text* text = AddElement("Text", {20, 20, 120, 80}).AddComponentWith<ui::Text>([](ui::Text& t) {
    t.text = "AR";
    t.fontSize = 20;
    t.color = engine::kWhite;
  });
  struct Case {
    ui::TextAlign horizontal, vertical;
    float centreX, centreY;  // where the letters' middle should be, with a few pixels' room
  };
  using A = ui::TextAlign;
  // The rectangle spans x 20 to 140 and y 20 to 100, with y upwards, so Start is left and top, End
  // right and bottom. The 12 and 10 are rough half sizes of the two letters at this font size.
  for (const Case& c : {Case{A::Centre, A::Centre, 80, 60}, Case{A::End, A::End, 140 - 12, 20 + 10},
                        Case{A::Start, A::Start, 20 + 12, 100 - 10}}) {
    text->layout = {c.horizontal, c.vertical, false};
    StepFrames();
    const ui::Rect ink = Ink();
    // Stops on an empty screen, whose zero rectangle would make the position checks meaningless.
    ASSERT_GT(ink.width, 0);
    EXPECT_NEAR(ink.x + ink.width / 2, c.centreX, 6) << int(c.horizontal) << "," << int(c.vertical);
    EXPECT_NEAR(ink.y + ink.height / 2, c.centreY, 8) << int(c.horizontal) << "," << int(c.vertical);
  }

  // A long line: cut at the right edge on one line, or wrapped at its spaces onto several.
  text->text = "one two three four five";
  text->layout = {A::Start, A::Start, false};
  StepFrames();
  const ui::Rect cut = Ink();
  EXPECT_LT(cut.height, 24) << "one line";
  EXPECT_LE(cut.x + cut.width, 140);
  text->layout.wrap = true;
  StepFrames();
  const ui::Rect wrapped = Ink();
  EXPECT_GT(wrapped.height, 2 * 20) << "three lines or more";
  EXPECT_LE(wrapped.x + wrapped.width, 140);
  // A line running into the edge would ink close to the full width of 120.
  EXPECT_LT(wrapped.width, 120) << "no line is cut at the edge";
}

}  // namespace
}  // namespace render::testing
