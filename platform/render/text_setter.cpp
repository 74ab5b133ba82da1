/*
 * Turns a text into lines of placed glyphs. Fit chooses the font size and has Lines break and
 * place the text at that size; when even the smallest size is too large, it drops lines and has
 * CutWithEllipsis shorten what stays. Every width comes from the one advance function, and nothing
 * is kept between calls.
 */
#include "platform/render/text_setter.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/immediate_gui.h"

namespace render {

namespace {

// Blanks at the end don't count, so a line of spaces alone is 0 wide; blanks before a visible
// glyph count through its x.
float WidthOf(const TextSetter::Line& line, const TextSetter::Advance& advance, int fontSize) {
  for (auto it = line.glyphs.rbegin(); it != line.glyphs.rend(); ++it) {
    if (it->codepoint != U' ' && it->codepoint != U'\t') return it->x + advance(it->codepoint, fontSize);
  }
  return 0;
}

}  // namespace

// Half the size but at least 8, and never more than was asked for: 40 gives 20, 12 gives 8, 6
// stays 6.
int TextSetter::MinFontSize(int fontSize) {
  return std::min(fontSize, std::max(8, fontSize / 2));
}

float TextSetter::AdvanceAt(char32_t codepoint, int fontSize, float pen) const {
  if (codepoint != U'\t') return advance_(codepoint, fontSize);
  const float stop = advance_(U' ', fontSize) * kTabSpaces;
  // A space without an advance leaves no stops to divide by.
  if (stop <= 0) return 0;
  // A pen already on a stop goes on to the next: with stops every 20, a pen at 20 moves 20 and one
  // at 33 moves 7.
  return (std::floor(pen / stop) + 1) * stop - pen;
}

std::vector<TextSetter::Line> TextSetter::Lines(const std::u32string& text, int fontSize, float width,
                                                bool wrap, bool breakWords) const {
  std::vector<Line> lines(1);
  float pen = 0;
  // The index in the line of the last space where it may break.
  std::size_t lastSpace = std::string::npos;
  // Moves the glyphs from `from` on to a new line and places them again from 0, since a tab's
  // width depends on where it starts. The push can reallocate `lines`, so a reference to a line is
  // dead after this call.
  const auto restart = [&](Line& line, std::size_t from) {
    Line rest;
    rest.glyphs.assign(line.glyphs.begin() + static_cast<std::ptrdiff_t>(from), line.glyphs.end());
    line.glyphs.resize(from);
    pen = 0;
    for (Placed& p : rest.glyphs) {
      p.x = pen;
      pen += AdvanceAt(p.codepoint, fontSize, pen);
    }
    lines.push_back(std::move(rest));
  };
  for (char32_t c : text) {
    if (c == U'\n') {
      lines.emplace_back();
      pen = 0;
      lastSpace = std::string::npos;
      continue;
    }
    Line& line = lines.back();
    const bool isSpace = c == U' ' || c == U'\t';
    // A blank never starts a break and may run past the width; a line's first glyph is placed
    // however wide it is. With advances of 1 and a width of 5, "ab cdef" breaks at the e: "ab "
    // stays, c and d move to 0 and 1, and e follows at 2.
    if (wrap && !line.glyphs.empty() && !isSpace && pen + AdvanceAt(c, fontSize, pen) > width) {
      if (lastSpace != std::string::npos) {
        // The space where the line broke stays at its end, taking no room there.
        restart(line, lastSpace + 1);
        // The index belonged to the line just ended, and the moved glyphs hold no blank.
        lastSpace = std::string::npos;
      } else if (breakWords) {
        restart(line, line.glyphs.size());
      }
    }
    Line& current = lines.back();
    const float at = pen;
    const float step = AdvanceAt(c, fontSize, at);
    if (isSpace) lastSpace = current.glyphs.size();
    current.glyphs.push_back({c, at});
    pen += step;
  }
  for (Line& line : lines) line.width = WidthOf(line, advance_, fontSize);
  return lines;
}

void TextSetter::CutWithEllipsis(Line& line, int fontSize, float width) const {
  const float ellipsis = advance_(kEllipsis, fontSize);
  // With advances of 1 and a width of 3, "abcd" loses d and c, as b ends at 2 and leaves 1 for the
  // ellipsis. Blanks go too, so the ellipsis follows a visible glyph.
  while (!line.glyphs.empty()) {
    const Placed& last = line.glyphs.back();
    const bool blank = last.codepoint == U' ' || last.codepoint == U'\t';
    if (!blank && last.x + advance_(last.codepoint, fontSize) + ellipsis <= width) break;
    line.glyphs.pop_back();
  }
  const float at =
      line.glyphs.empty() ? 0 : line.glyphs.back().x + advance_(line.glyphs.back().codepoint, fontSize);
  // A line with nothing left gets the ellipsis even when that is wider than the width.
  if (at + ellipsis <= width || line.glyphs.empty()) line.glyphs.push_back({kEllipsis, at});
  line.width = WidthOf(line, advance_, fontSize);
}

TextSetter::Set TextSetter::Fit(const std::u32string& text, int fontSize, ui::Rect rect,
                                const ui::TextLayout& layout) const {
  Set set;
  if (!layout.fit) {
    set.fontSize = fontSize;
    set.lineHeight = ui::ImmediateGui::LineHeight(fontSize);
    set.lines = Lines(text, fontSize, rect.width, layout.wrap, true);
    return set;
  }
  const int smallest = MinFontSize(fontSize);
  for (int size = fontSize; size >= smallest; --size) {
    set.fontSize = size;
    set.lineHeight = ui::ImmediateGui::LineHeight(size);
    // Words stay whole here, so one that is too wide fails the width test and forces a smaller
    // size.
    set.lines = Lines(text, size, rect.width, true, false);
    const bool fitsHeight = set.lineHeight * static_cast<float>(set.lines.size()) <= rect.height;
    const bool fitsWidth = std::all_of(set.lines.begin(), set.lines.end(),
                                       [&](const Line& line) { return line.width <= rect.width; });
    if (fitsHeight && fitsWidth) return set;
  }
  // At the smallest size: the lines that fit, each within the width, an ellipsis where text was left out.
  const auto room = static_cast<std::size_t>(std::max(1.0f, std::floor(rect.height / set.lineHeight)));
  // The loop ran at least once, so the set holds the lines of the smallest size.
  if (set.lines.size() > room) {
    set.lines.resize(room);
    CutWithEllipsis(set.lines.back(), set.fontSize, rect.width);
    set.cut = true;
  }
  for (Line& line : set.lines) {
    if (line.width > rect.width) {
      CutWithEllipsis(line, set.fontSize, rect.width);
      set.cut = true;
    }
  }
  return set;
}

}  // namespace render
