#pragma once
// A UI element that shows a string label in its colour.

#include <string>

#include "platform/ui/graphic.h"

namespace ui {

// Where lines sit in their rectangle, across and up and down.
enum class TextAlign { Start, Centre, End };

// How a text is laid out in its rectangle: left, centre or right; top, middle or bottom; whether lines
// longer than the rectangle's width wrap at spaces (a word wider than the rectangle breaks anywhere) or are
// cut at its edge; and whether it must fit: then it wraps at spaces, shrinks down to half its size when it
// still does not fit, and at that size is cut with an ellipsis where text is left out.
struct TextLayout {
  TextAlign horizontal = TextAlign::Start;
  TextAlign vertical = TextAlign::Start;
  bool wrap = false;
  bool fit = false;
};

class Text : public Graphic {
 public:
  static constexpr int kDefaultFontSize = 14;

  Text() { color = engine::kBlack; }

  std::string text;
  int fontSize = kDefaultFontSize;
  TextLayout layout;
  // Filled behind each line when not transparent, so the text reads over a busy picture.
  engine::Color backdrop{0, 0, 0, 0};
};

}  // namespace ui
