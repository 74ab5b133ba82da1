#pragma once
// Sets a text in a rectangle: breaks it into lines, places each glyph on its line, and, for a text that
// must fit, wraps it at spaces, then shrinks it down to a smallest size, then cuts it with an ellipsis. A
// tab moves the pen to the next stop, every four spaces' width from the line's start. It measures with the
// advances it is given, so it needs no font of its own.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/rect.h"
#include "platform/ui/text.h"

namespace render {

class TextSetter {
 public:
  // The pen's advance for a code point at a pixel size; zero for one the font cannot show.
  using Advance = std::function<float(char32_t, int)>;

  static constexpr char32_t kEllipsis = U'\u2026';
  static constexpr int kTabSpaces = 4;

  struct Placed {
    char32_t codepoint;
    float x;  // the pen's place from the line's start
  };
  struct Line {
    std::vector<Placed> glyphs;
    float width = 0;  // to the end of its last glyph that is not a space
  };
  struct Set {
    int fontSize = 0;
    float lineHeight = 0;
    std::vector<Line> lines;
    // Some of the text was left out to fit.
    bool cut = false;
  };

  explicit TextSetter(Advance advance) : advance_(std::move(advance)) {}

  // The lines at that size: the text's own line breaks and, when wrapping, breaks at the last space that
  // keeps a line within `width`; `breakWords` also breaks a word wider than that before the code point
  // that would pass it.
  std::vector<Line> Lines(const std::u32string& text, int fontSize, float width, bool wrap,
                          bool breakWords) const;

  // The text set in a rectangle of that size as `layout` says: a text that need not fit keeps its size and
  // breaks words wider than the rectangle when it wraps; one that must fit takes the largest size from
  // `fontSize` down to `minFontSize` at which its lines, wrapped at spaces, fit the rectangle, and at the
  // smallest keeps the lines that fit with an ellipsis where text was left out.
  Set Fit(const std::u32string& text, int fontSize, ui::Rect rect, const ui::TextLayout& layout) const;

  // The smallest size a fitting text shrinks to.
  static int MinFontSize(int fontSize);

 private:
  float AdvanceAt(char32_t codepoint, int fontSize, float pen) const;
  // Ends `line` with an ellipsis, dropping what it takes to stay within `width`.
  void CutWithEllipsis(Line& line, int fontSize, float width) const;

  Advance advance_;
};

}  // namespace render
