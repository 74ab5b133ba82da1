/*
 * Checks how buttons, toggles and input fields answer to touches, typed text and calls from code.
 * A test places a control on an image, drives it with fingers, taps or setters, and compares the
 * tint, the selection or the recorded events with what it expects. The recurring rule is that the
 * interactable flag stops the user but not code. Frames are stepped where a finger's state or a
 * fade needs time to take effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_service.h"
#include "tests/platform/ui/ui_test_support.h"

namespace ui::testing {
namespace {

void ExpectColorNear(engine::Color actual, engine::Color expected, const std::string& what) {
  EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
  EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
  EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
  EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

class ControlsTest : public UiTest {
 protected:
  template <class Control>
  Control& AddControl(std::string name, Rect rect = {0, 0, 200, 100}) {
    Image& background = AddImage(std::move(name), rect);
    auto* control = background.Owner().AddComponent<Control>();
    // The image on the control's own object becomes its target graphic, so the rectangle that is
    // touched is also the one that is tinted.
    control->targetGraphic = &background;
    return *control;
  }
  // The cast holds because AddControl sets an Image as the target; a control given another kind of
  // graphic must not be passed here.
  static Image& Target(Selectable& control) { return static_cast<Image&>(*control.targetGraphic); }
};

// --- tints ---

TEST_F(ControlsTest, TintMultipliesTheGraphicsOwnColourAndNeverOverwritesIt) {
  Button& button = AddControl<Button>("Button");
  ColorBlock colors;
  colors.normalColor = {0.2f, 0.58f, 0.988f, 1};
  colors.colorMultiplier = 1;
  // Without a fade the tint is in place at once, so no frame is stepped before it is read.
  colors.fadeDuration = 0;
  button.SetColors(colors);
  Image& image = Target(button);
  image.color = {0.5f, 0.5f, 0.5f, 0.5f};

  EXPECT_EQ(image.color, (engine::Color{0.5f, 0.5f, 0.5f, 0.5f}));
  // Each channel is the product of tint and own colour: 0.2 * 0.5 = 0.1, 0.58 * 0.5 = 0.29, 0.988
  // * 0.5 = 0.494, and alpha 1 * 0.5.
  ExpectColorNear(image.DisplayedColor(), {0.1f, 0.29f, 0.494f, 0.5f}, "normal tint over own colour");

  // A script that marks the button by halving its colour keeps the tint on top of the new colour.
  image.color = {image.color.r * 2, image.color.g * 2, image.color.b * 2, image.color.a * 2};
  // Doubling 0.5 is exact in floating point, so plain equality is enough here.
  EXPECT_EQ(image.color, engine::kWhite);
  ExpectColorNear(image.DisplayedColor(), colors.normalColor, "after unmarking");
}

struct TintCase {
  const char* name;
  bool interactable;
  bool pressed;
  // A pointer to member lets a row name its colour before the block holding it is built in the
  // loop.
  engine::Color ColorBlock::*expected;
};

TEST_F(ControlsTest, TintFollowsTheStateTimesTheMultiplier) {
  const TintCase cases[] = {
      {"normal", true, false, &ColorBlock::normalColor},
      {"pressed", true, true, &ColorBlock::pressedColor},
      {"disabled", false, false, &ColorBlock::disabledColor},
      {"disabled ignores presses", false, true, &ColorBlock::disabledColor},
  };
  for (const TintCase& c : cases) {
    // Away from the mouse's resting place at the origin, which would hover over it.
    Button& button = AddControl<Button>(c.name, {100, 100, 200, 100});
    ColorBlock colors;
    colors.normalColor = {0.9f, 0.8f, 0.7f, 1};
    colors.pressedColor = {0.5f, 0.4f, 0.3f, 1};
    colors.disabledColor = {0.2f, 0.2f, 0.2f, 0.5f};
    colors.colorMultiplier = 0.5f;
    colors.fadeDuration = 0;
    button.SetColors(colors);
    button.SetInteractable(c.interactable);
    StepFrames();
    // The middle of the button, which covers x from 100 to 300 and y from 100 to 200.
    if (c.pressed) PressFinger(0, {200, 150});
    StepFrames();
    const engine::Color e = colors.*c.expected;
    // The multiplier scales alpha as well: a pressed red of 0.5 becomes 0.25, and the disabled
    // alpha of 0.5 also becomes 0.25.
    ExpectColorNear(Target(button).Tint(), {e.r * 0.5f, e.g * 0.5f, e.b * 0.5f, e.a * 0.5f}, c.name);
    // The finger is lifted and the frames run before the button goes, so the next row starts with
    // nothing pressed.
    if (c.pressed) ReleaseFinger(0);
    StepFrames(2);
    Engine().Destroy(button.Owner());
    StepFrames();
  }
}

TEST_F(ControlsTest, TintFadesOverTheFadeDurationOfEngineTime) {
  Button& button = AddControl<Button>("Button");
  ColorBlock colors;
  colors.normalColor = engine::kWhite;
  colors.disabledColor = {0, 0, 0, 1};
  colors.fadeDuration = 8 * kFrameSeconds;
  button.SetColors(colors);
  // Lets the button settle at its normal white, so the fade below starts from 1. After 4 of its 8
  // frames the colour channels are at 0.5, while alpha is 1 at both ends and stays there.
  StepFrames();

  button.SetInteractable(false);
  StepFrames(4);
  ExpectColorNear(Target(button).Tint(), {0.5f, 0.5f, 0.5f, 1}, "half way");
  StepFrames(4);
  ExpectColorNear(Target(button).Tint(), {0, 0, 0, 1}, "arrived");
}

// --- button ---

TEST_F(ControlsTest, ButtonClicksOnlyWhileInteractableButCodeCanAlwaysRaiseTheClick) {
  Button& button = AddControl<Button>("Button");
  int clicks = 0;
  const auto onClickConnection = button.onClick.Connect([&clicks] { ++clicks; });

  // The middle of the default rectangle of 200 by 100.
  Tap({100, 50});
  EXPECT_EQ(clicks, 1);

  button.SetInteractable(false);
  Tap({100, 50});
  EXPECT_EQ(clicks, 1) << "a button that is not interactable ignores the user";

  button.Click();
  EXPECT_EQ(clicks, 2) << "code raises the click whatever the flag";
}

TEST_F(ControlsTest, ButtonDoesNotClickWhenReleasedOffIt) {
  Button& button = AddControl<Button>("Button");
  int clicks = 0;
  const auto onClickConnection = button.onClick.Connect([&clicks] { ++clicks; });
  PressFinger(0, {100, 50});
  StepFrames();
  EXPECT_TRUE(button.IsPressed());
  // The finger leaves the button while still down, so lifting it there ends the press without a
  // click.
  MoveFinger(0, {800, 800});
  StepFrames();
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button.IsPressed());
}

TEST_F(ControlsTest, PressingAButtonSelectsItAndPressingNothingClearsTheSelection) {
  Button& button = AddControl<Button>("Button");
  UiService& ui = Engine().Service<UiService>();
  Tap({100, 50});
  EXPECT_EQ(ui.Selected(), &button);
  EXPECT_EQ(button.CurrentState(), SelectionState::Selected);
  // A point outside the button; a tap there takes the selection away and with it the selected
  // state.
  Tap({900, 1500});
  EXPECT_EQ(ui.Selected(), nullptr);
  EXPECT_EQ(button.CurrentState(), SelectionState::Normal);
}

// --- toggle ---

TEST_F(ControlsTest, ToggleRaisesOnlyOnAChangeAlsoFromCodeWhileInactiveOrNotInteractable) {
  Toggle& toggle = AddControl<Toggle>("Toggle");
  std::vector<bool> values;
  const auto onValueChangedConnection =
      toggle.onValueChanged.Connect([&values](bool on) { values.push_back(on); });

  toggle.SetIsOn(true);  // already on
  EXPECT_TRUE(values.empty());
  toggle.SetIsOn(false);
  EXPECT_EQ(values, (std::vector<bool>{false}));

  toggle.SetInteractable(false);
  toggle.SetIsOn(true);
  // With its object inactive as well as the flag off, a change from code must still be reported.
  toggle.Owner().SetActive(false);
  toggle.SetIsOn(false);
  EXPECT_EQ(values, (std::vector<bool>{false, true, false}));

  // The value changes but the list keeps its three entries, because this setter raises nothing.
  toggle.SetIsOnWithoutNotify(true);
  EXPECT_TRUE(toggle.IsOn());
  EXPECT_EQ(values.size(), 3u);
}

TEST_F(ControlsTest, UserTapFlipsAToggleOnlyWhileInteractable) {
  Toggle& toggle = AddControl<Toggle>("Toggle");
  // The mark is a child of the toggle and shows its value by being enabled or not.
  Image& mark = AddImage("Checkmark", {10, 10, 20, 20}, &toggle.Owner());
  toggle.graphic = &mark;
  std::vector<bool> values;
  const auto onValueChangedConnection =
      toggle.onValueChanged.Connect([&values](bool on) { values.push_back(on); });

  Tap({100, 50});
  EXPECT_FALSE(toggle.IsOn());
  EXPECT_FALSE(mark.Enabled()) << "the mark shows the value";
  toggle.SetInteractable(false);
  Tap({100, 50});
  EXPECT_FALSE(toggle.IsOn());
  // One entry for two taps: the second came while the toggle was not interactable.
  EXPECT_EQ(values, (std::vector<bool>{false}));
}

// --- input field ---

TEST_F(ControlsTest, InputFieldRaisesOnEveryChangeOfTheText) {
  InputField& field = AddControl<InputField>("Name");
  Text& label = *AddElement("Text", {0, 0, 200, 100}, &field.Owner()).AddComponent<Text>();
  field.textComponent = &label;
  std::vector<std::string> texts;
  const auto onValueChangedConnection =
      field.onValueChanged.Connect([&texts](const std::string& text) { texts.push_back(text); });

  field.SetText("Map_2024-03-05_1407");
  // The same text again is no change and adds no event, while clearing the text is one. The last
  // change shows that code may set a field the user cannot edit, and the label follows it.
  field.SetText("Map_2024-03-05_1407");
  field.SetText("");
  field.SetInteractable(false);
  field.SetText("x");
  EXPECT_EQ(texts, (std::vector<std::string>{"Map_2024-03-05_1407", "", "x"}));
  EXPECT_EQ(label.text, "x");
}

TEST_F(ControlsTest, TypingReachesTheFocusedInteractableFieldOnly) {
  InputField& field = AddControl<InputField>("Name");
  UiService& ui = Engine().Service<UiService>();
  std::vector<std::string> texts;
  const auto onValueChangedConnection =
      field.onValueChanged.Connect([&texts](const std::string& text) { texts.push_back(text); });

  ui.TypeText("a");  // nothing focused yet
  Tap({100, 50});
  EXPECT_TRUE(field.IsFocused());
  ui.TypeText("h\xC3\xA9");  // "hé"
  // Dropping one byte alone would leave a broken UTF-8 sequence behind the h.
  ui.Backspace();            // removes the whole two-byte character
  // The flag goes off while the field has focus, so the z is dropped although the edit has not
  // ended yet.
  field.SetInteractable(false);
  ui.TypeText("z");
  EXPECT_EQ(texts, (std::vector<std::string>{"h\xC3\xA9", "h"}));

  std::vector<std::string> ended;
  const auto onEndEditConnection =
      field.onEndEdit.Connect([&ended](const std::string& text) { ended.push_back(text); });
  // Tapping elsewhere ends the edit and reports the final text once, without the refused letters.
  Tap({900, 1500});
  EXPECT_FALSE(field.IsFocused());
  EXPECT_EQ(ended, (std::vector<std::string>{"h"}));
}

}  // namespace
}  // namespace ui::testing
