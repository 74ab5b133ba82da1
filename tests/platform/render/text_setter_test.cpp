// Setting text in a rectangle: tab stops, wrapping, and fitting by wrapping, shrinking and cutting.

#include "platform/render/text_setter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace render {
namespace {

// Every code point is as wide as the size, a space half that; none for what the font lacks (U+0001).
float Advance(char32_t c, int size) {
  if (c == U'\u0001') return 0;
  return c == U' ' ? static_cast<float>(size) / 2 : static_cast<float>(size);
}

// Widens byte by byte, which is right for ASCII only; U+0001 is a single byte too.
std::u32string Text(const std::string& ascii) {
  return {ascii.begin(), ascii.end()};
}

std::vector<std::string> LinesOf(const TextSetter::Set& set) {
  std::vector<std::string> lines;
  for (const TextSetter::Line& line : set.lines) {
    std::string text;
    // The ellipsis does not fit in a char, so a tilde stands in for it in the expected lines.
    for (const TextSetter::Placed& p : line.glyphs)
      text += p.codepoint == TextSetter::kEllipsis ? '~' : static_cast<char>(p.codepoint);
    lines.push_back(text);
  }
  return lines;
}

TEST(TextSetterTest, TabsMoveThePenToTheNextStopOfFourSpaces) {
  const TextSetter setter(Advance);
  // At size 10 a space is 5 wide, so the stops are every 20.
  const std::vector<TextSetter::Line> lines = setter.Lines(Text("a\tb\t\tc\nabc\td"), 10, 1000, false, false);
  ASSERT_EQ(lines.size(), 2u);
  std::vector<float> xs;
  for (const auto& p : lines[0].glyphs) xs.push_back(p.x);
  // The first letter ends at 10 and its tab runs to 20; b ends at 30 and the next tab runs to 40.
  // The pen then stands on a stop, so the following tab moves a full 20 to 60. Tabs are placed
  // glyphs with an x of their own.
  EXPECT_EQ(xs, (std::vector<float>{0, 10, 20, 30, 40, 60}));
  EXPECT_EQ(lines[0].width, 70);
  EXPECT_EQ(lines[1].glyphs.back().x, 40) << "a tab past a stop goes on to the next";
}

struct FitCase {
  const char* name;
  std::string text;
  int fontSize;
  ui::Rect rect;
  // When set, the text wraps at spaces whatever the wrap flag says. When clear, the size stays as
  // asked and wrap alone decides on breaking: a width of 35 at size 10 holds three letters a line.
  bool fit;
  bool wrap;
  int expectedSize;
  // A space at a wrap stays on the line it ends, so "Switch " measures 6 * 20 + 10 = 130 and just
  // fits.
  std::vector<std::string> expectedLines;
  bool cut;
};

TEST(TextSetterTest, TextsFitByWrappingThenShrinkingThenCuttingWithAnEllipsis) {
  // "Switch Mode" is 10.5 sizes wide, so 12 is the largest whole size for one line in 130 (126,
  // against 136.5 at 13), and "Tracking" needs 8 * 15 = 120. Cutting starts at half the asked
  // size: nine letters and the ellipsis fill 100 at size 10, and "aa b~" takes 36 of 40 at size 8.
  const FitCase cases[] = {
      {"fits as it is", "Back", 20, {0, 0, 100, 30}, true, false, 20, {"Back"}, false},
      {"wraps at spaces", "Switch Mode", 20, {0, 0, 130, 60}, true, false, 20, {"Switch ", "Mode"}, false},
      {"shrinks when the wrapped lines are too tall",
       "Switch Mode",
       20,
       {0, 0, 130, 30},
       true,
       false,
       12,
       {"Switch Mode"},
       false},
      {"shrinks a word too wide rather than break it",
       "Tracking",
       20,
       {0, 0, 120, 30},
       true,
       false,
       15,
       {"Tracking"},
       false},
      {"cuts at the smallest size with an ellipsis",
       "MotionTracking_ImageTarget",
       20,
       {0, 0, 100, 30},
       true,
       false,
       10,
       {"MotionTra~"},
       true},
      {"drops lines that do not fit, the last kept ending in an ellipsis",
       "aa bb cc dd",
       16,
       {0, 0, 40, 15},
       true,
       false,
       8,
       {"aa b~"},
       true},
      {"a text that need not fit breaks words when it wraps",
       "abcdef",
       10,
       {0, 0, 35, 100},
       false,
       true,
       10,
       {"abc", "def"},
       false},
      {"a text that need not fit and does not wrap keeps its line",
       "abcdef",
       10,
       {0, 0, 35, 100},
       false,
       false,
       10,
       {"abcdef"},
       false},
      {"a glyph the font lacks takes no room",
       "a\u0001b",
       10,
       {0, 0, 25, 20},
       true,
       false,
       10,
       {"a\u0001b"},
       false},
  };
  const TextSetter setter(Advance);
  for (const FitCase& c : cases) {
    ui::TextLayout layout;
    layout.fit = c.fit;
    layout.wrap = c.wrap;
    const TextSetter::Set set = setter.Fit(Text(c.text), c.fontSize, c.rect, layout);
    EXPECT_EQ(set.fontSize, c.expectedSize) << c.name;
    EXPECT_EQ(LinesOf(set), c.expectedLines) << c.name;
    EXPECT_EQ(set.cut, c.cut) << c.name;
    // Text that need not fit may leave its rectangle, as six letters of 60 do in a width of 35, so
    // only fitted text is held to the bounds.
    if (!c.fit) continue;
    for (const TextSetter::Line& line : set.lines) EXPECT_LE(line.width, c.rect.width) << c.name;
    EXPECT_LE(set.lineHeight * static_cast<float>(set.lines.size()), c.rect.height) << c.name;
  }
}

}  // namespace
}  // namespace render
