/*
 * Collects the labels drawn during one GUI pass into a list that stays readable until OnGuiPass
 * clears it. The automatic Label form turns a running offset from the top of the screen into a
 * rectangle and hands it to the explicit form.
 */
#include "platform/ui/immediate_gui.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine/engine.h"
#include "platform/ui/graphic.h"

namespace ui {

float ImmediateGui::LineHeight(int fontSize) {
  return std::ceil(static_cast<float>(std::max(fontSize, 1)) * 1.2f);
}

void ImmediateGui::Label(std::string text, const GuiStyle& style) {
  const float lines = static_cast<float>(1 + std::count(text.begin(), text.end(), '\n'));
  const float height = LineHeight(style.fontSize) * lines;
  const auto& screen = engine_.GetScreen();
  const float screenHeight = static_cast<float>(screen.Height());
  const Rect rect{0, screenHeight - layoutTop_ - height, static_cast<float>(screen.Width()), height};
  layoutTop_ += height;
  Label(rect, std::move(text), style);
}

void ImmediateGui::Label(Rect rect, std::string text, const GuiStyle& style) {
  labels_.push_back({std::move(text), rect, Multiply(style.textColor, color_), color_, style});
}

std::vector<std::string> ImmediateGui::LabelTexts() const {
  std::vector<std::string> texts;
  for (const GuiLabel& label : labels_) texts.push_back(label.text);
  return texts;
}

void ImmediateGui::OnGuiPass() {
  labels_.clear();
  color_ = engine::kWhite;
  layoutTop_ = 0;
}

}  // namespace ui
