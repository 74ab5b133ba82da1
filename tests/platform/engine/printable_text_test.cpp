// Outside text shown in a log line: control bytes and bytes that are not well-formed UTF-8 are escaped,
// well-formed UTF-8 is kept.

#include "platform/engine/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableTextTest, EscapesControlBytesAndWhatIsNotUtf8AndKeepsTheRest) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain map_1", "plain map_1"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\nbreak\ttab\x7f", "line\\x0abreak\\x09tab\\x7f"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc3", "\\xc3"},                             // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe2\x82", "\\xe2\\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::PrintableText(c.text), c.shown);
}

}  // namespace
