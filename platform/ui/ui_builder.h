#pragma once
// Builds the UI of a scene made in code: the canvas, rectangles, panels, labels, buttons, toggles, input
// fields and rows of equal slots, each an object named as given under its parent. A scene gives its look
// once (the labels' size, the toggle's parts); every control it adds takes it.

#include <string>

#include "platform/engine/color.h"
#include "platform/engine/math.h"
#include "platform/ui/text.h"

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace ui {

class Button;
class Image;
class InputField;
class RectTransform;
class Toggle;

// Where an element sits in its parent: anchors as fractions of the parent's rectangle, then the pixels
// from them to the element's lower-left and upper-right corners. By default it fills its parent.
struct Box {
  engine::Vector2 anchorMin{0, 0};
  engine::Vector2 anchorMax{1, 1};
  engine::Vector2 offsetMin{0, 0};
  engine::Vector2 offsetMax{0, 0};
};

// Equal slots side by side across a band of the parent (`Across`: the band runs from `from` to `to` up the
// parent), or stacked from the top down (`Down`: the band runs from `from` to `to` across it). Each slot
// takes 1/count of the parent less `leading` before it and `trailing` after it (fractions of the parent),
// then the pixel offsets.
struct SlotRow {
  enum class Direction { Across, Down };

  int count = 1;
  Direction direction = Direction::Across;
  float from = 0;
  float to = 1;
  float leading = 0;
  float trailing = 0;
  engine::Vector2 offsetMin{0, 0};
  engine::Vector2 offsetMax{0, 0};

  // The i-th slot, counted from the left or from the top.
  Box Slot(int i) const;
};

// What a label is: its object's name, its place in its parent, its size (none: the scene's), colour and
// layout; by default from the top left, wrapped and fitted to its rectangle.
struct LabelParts {
  std::string name = "Text";
  Box box{};
  int fontSize = 0;
  engine::Color color = engine::kBlack;
  TextLayout layout{TextAlign::Start, TextAlign::Start, true, true};
  // A band behind each line, for a text over the camera picture; none when transparent.
  engine::Color backdrop{0, 0, 0, 0};
};

// A scene's look of its controls. Sizes are pixels of a screen kReferenceWidth wide: texts scale with the
// screen's width from there.
struct UiStyle {
  int fontSize = Text::kDefaultFontSize;
  engine::Color controlColor = engine::kWhite;
  // A control's border, so a white control shows on a white background.
  engine::Color controlOutline{0.35f, 0.35f, 0.35f, 1};
  float controlOutlineWidth = 3;
  // A toggle's check mark in the toggle, its colour, and the toggle's label.
  Box checkmark{{0, 0}, {0, 1}, {12, 12}, {60, -12}};
  engine::Color checkmarkColor{0.2f, 0.7f, 0.3f, 1};
  std::string toggleLabelName = "Text";
  Box toggleLabel{{0, 0}, {1, 1}, {72, 0}, {0, 0}};
};

class UiBuilder {
 public:
  static constexpr float kReferenceWidth = 1080;

  explicit UiBuilder(engine::Engine& engine, UiStyle style = {});

  engine::Engine& GetEngine() const { return engine_; }
  const UiStyle& Style() const { return style_; }

  // A root object with a canvas over the whole screen, its texts sized for kReferenceWidth.
  engine::SceneObject& AddCanvas(const std::string& name = "Canvas");
  // An object with a rectangle, under `parent`.
  engine::SceneObject& AddRect(const std::string& name, engine::SceneObject& parent, const Box& box = {});
  // Gives an object made elsewhere (a template's root, say) its rectangle.
  static RectTransform& Place(engine::SceneObject& object, const Box& box);
  // Colours the object's rectangle; the panel takes the pointer.
  static Image& AddPanel(engine::SceneObject& object, engine::Color color = engine::kWhite);
  // A text under `parent` that lets the pointer through to what lies below it.
  Text& AddLabel(engine::SceneObject& parent, const std::string& text, const LabelParts& parts = {});

  // A control in the scene's colour with its label centred in it, fitted; `label` names the label's object.
  Button& AddButton(const std::string& name, engine::SceneObject& parent, const Box& box,
                    const std::string& text, const std::string& label = "Text");
  // A control with a check mark shown while it is on, and its label beside it, fitted.
  Toggle& AddToggle(const std::string& name, engine::SceneObject& parent, const Box& box,
                    const std::string& text, bool isOn);
  // A one-line text field: a panel in the scene's colour showing its text in a label "Text".
  InputField& AddInputField(const std::string& name, engine::SceneObject& parent, const Box& box);

 private:
  // A control's background: the scene's colour with its border.
  Image& AddControlPanel(engine::SceneObject& object);

  engine::Engine& engine_;
  UiStyle style_;
};

}  // namespace ui
