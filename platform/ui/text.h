#pragma once
// A UI element that shows a string label in its colour.

#include <string>

#include "platform/ui/graphic.h"

namespace ui {

class Text : public Graphic {
 public:
  static constexpr int kDefaultFontSize = 14;

  Text() { color = engine::kBlack; }

  std::string text;
  int fontSize = kDefaultFontSize;
};

}  // namespace ui
