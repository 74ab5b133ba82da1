#pragma once
// The immediate-mode GUI pass: scripts draw labels from their GUI callback each frame; what the last pass
// drew stays readable for renderers and tests until the next pass starts.

#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/engine_service.h"
#include "platform/engine/ref.h"
#include "platform/engine/texture.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"

namespace engine {
class Engine;
}

namespace ui {

struct GuiStyle {
  // No background picture draws no box behind the text.
  engine::Ref<engine::Texture> background;
  engine::Color textColor = engine::kWhite;
  int fontSize = 14;
  TextLayout layout{};
  // Filled behind the label's rectangle when not transparent; the GUI colour does not tint it.
  engine::Color backdrop{0, 0, 0, 0};
};

struct GuiLabel {
  std::string text;
  Rect rect;            // screen pixels, origin lower left
  engine::Color color;  // the style's text colour times the GUI colour at the time of drawing
  engine::Color guiColor;
  GuiStyle style;
};

class ImmediateGui : public engine::EngineService {
 public:
  explicit ImmediateGui(engine::Engine& engine) : engine_(engine) {}

  // Multiplies everything drawn after it in this pass; white at the start of every pass.
  engine::Color GetColor() const { return color_; }
  void SetColor(engine::Color color) { color_ = color; }

  // Places the label below the previous automatically placed one, starting at the top left corner, as
  // wide as the screen and as tall as its lines.
  void Label(std::string text, const GuiStyle& style = {});
  void Label(Rect rect, std::string text, const GuiStyle& style = {});

  // Labels of the current pass, or of the last one before the next pass starts.
  const std::vector<GuiLabel>& Labels() const { return labels_; }
  std::vector<std::string> LabelTexts() const;

  // Height in pixels of one line of text at a font size.
  static float LineHeight(int fontSize);

  void OnGuiPass() override;

 private:
  engine::Engine& engine_;
  engine::Color color_ = engine::kWhite;
  float layoutTop_ = 0;  // pixels from the top of the screen taken by automatic layout
  std::vector<GuiLabel> labels_;
};

}  // namespace ui
