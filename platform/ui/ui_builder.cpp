/*
 * Controls are put together from the inside out: AddRect makes the object under its parent, a
 * panel on it becomes the background, child objects carry the label and check mark, and the
 * control component comes last, when the graphics it points to exist. Component values are set in
 * callbacks handed to AddComponentWith. The builder itself holds just the engine reference and the
 * style.
 */
#include "platform/ui/ui_builder.h"

#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/toggle.h"

namespace ui {

// Needs `count` above 0 and `i` from 0 to count - 1; neither is checked. With count 4, leading
// 0.02 and trailing 0.01, slot 1 runs from 0.25 + 0.02 = 0.27 to 0.5 - 0.01 = 0.49.
Box SlotRow::Slot(int i) const {
  const float share = 1.0f / static_cast<float>(count);
  const float start = share * static_cast<float>(i) + leading;
  const float end = share * static_cast<float>(i + 1) - trailing;
  if (direction == Direction::Across) return {{start, from}, {end, to}, offsetMin, offsetMax};
  // Anchors grow upwards but slots count from the top, so both ends are flipped and swap roles:
  // 0.27 to 0.49 from the top becomes 0.51 to 0.73 from the bottom.
  return {{from, 1 - end}, {to, 1 - start}, offsetMin, offsetMax};
}

// The engine is kept by reference and must outlive the builder.
UiBuilder::UiBuilder(engine::Engine& engine, UiStyle style) : engine_(engine), style_(std::move(style)) {}

engine::SceneObject& UiBuilder::AddCanvas(const std::string& name) {
  engine::SceneObject& canvas = engine_.CreateObject(name);
  canvas.AddComponentWith<Canvas>([](Canvas& c) { c.referenceWidth = kReferenceWidth; });
  canvas.AddComponent<RectTransform>();
  return canvas;
}

engine::SceneObject& UiBuilder::AddRect(const std::string& name, engine::SceneObject& parent,
                                        const Box& box) {
  engine::SceneObject& object = engine_.CreateObject(name, &parent.GetTransform());
  Place(object, box);
  return object;
}

RectTransform& UiBuilder::Place(engine::SceneObject& object, const Box& box) {
  return *object.AddComponentWith<RectTransform>([&](RectTransform& r) {
    r.anchorMin = box.anchorMin;
    r.anchorMax = box.anchorMax;
    r.offsetMin = box.offsetMin;
    r.offsetMax = box.offsetMax;
  });
}

Image& UiBuilder::AddPanel(engine::SceneObject& object, engine::Color color) {
  return *object.AddComponentWith<Image>([&](Image& i) { i.color = color; });
}

Image& UiBuilder::AddControlPanel(engine::SceneObject& object) {
  Image& image = AddPanel(object, style_.controlColor);
  image.outline = style_.controlOutline;
  image.outlineWidth = style_.controlOutlineWidth;
  return image;
}

Text& UiBuilder::AddLabel(engine::SceneObject& parent, const std::string& text, const LabelParts& parts) {
  return *AddRect(parts.name, parent, parts.box).AddComponentWith<Text>([&](Text& t) {
    t.text = text;
    // A size of 0 or less falls back to the style's.
    t.fontSize = parts.fontSize > 0 ? parts.fontSize : style_.fontSize;
    t.color = parts.color;
    t.layout = parts.layout;
    t.backdrop = parts.backdrop;
    // As a raycast target the label would be hit in place of what it covers.
    t.raycastTarget = false;
  });
}

Button& UiBuilder::AddButton(const std::string& name, engine::SceneObject& parent, const Box& box,
                             const std::string& text, const std::string& label) {
  engine::SceneObject& object = AddRect(name, parent, box);
  Image& image = AddControlPanel(object);
  LabelParts parts;
  parts.name = label;
  parts.layout.horizontal = parts.layout.vertical = TextAlign::Centre;
  AddLabel(object, text, parts);
  return *object.AddComponentWith<Button>([&](Button& b) { b.targetGraphic = &image; });
}

Toggle& UiBuilder::AddToggle(const std::string& name, engine::SceneObject& parent, const Box& box,
                             const std::string& text, bool isOn) {
  engine::SceneObject& object = AddRect(name, parent, box);
  Image& image = AddControlPanel(object);
  // In the default style the mark spans 12 to 60 pixels from the left edge and the label starts at
  // 72, leaving a gap of 12.
  Image& check = AddPanel(AddRect("Checkmark", object, style_.checkmark), style_.checkmarkColor);
  check.raycastTarget = false;
  LabelParts parts;
  parts.name = style_.toggleLabelName;
  parts.box = style_.toggleLabel;
  parts.layout.vertical = TextAlign::Centre;
  AddLabel(object, text, parts);
  return *object.AddComponentWith<Toggle>([&](Toggle& t) {
    t.targetGraphic = &image;
    t.graphic = &check;
    // Sets the starting value without raising onValueChanged while the scene is being built.
    t.SetIsOnWithoutNotify(isOn);
  });
}

InputField& UiBuilder::AddInputField(const std::string& name, engine::SceneObject& parent, const Box& box) {
  engine::SceneObject& object = AddRect(name, parent, box);
  Image& back = AddControlPanel(object);
  LabelParts parts;
  parts.layout = {TextAlign::Start, TextAlign::Centre, false, true};
  Text& text = AddLabel(object, "", parts);
  return *object.AddComponentWith<InputField>([&](InputField& f) {
    f.targetGraphic = &back;
    f.textComponent = &text;
  });
}

}  // namespace ui
