/*
 * Checks the readers that turn one parsed JSON value into an integer, float or double. Each
 * returns an empty string on success or a text that states what was expected and what was found,
 * which the tables compare word for word.
 */
#include "platform/engine/json_numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

TEST(JsonNumbersTest, IntegersAreReadOnlyWhenTheyFit) {
  struct Case {
    const char* text;
    std::int64_t min;
    std::int64_t max;
    const char* problem;  // empty when it fits
  };
  // Two values guard against silent narrowing. 18446744073709551615 is 2^64 - 1 and would turn
  // into -1 as a signed 64-bit integer, and 4294967297 is 2^32 + 1 and would pass as 1 if cut to
  // 32 bits. 3.0 is refused because it is written as a floating-point number, even though its
  // value is whole.
  const Case cases[] = {
      {"7", 0, 31, ""},
      {"-3", -3, 3, ""},
      {"18446744073709551615", 0, std::numeric_limits<std::int64_t>::max(),
       "expected an integer from 0 to 9223372036854775807, got 18446744073709551615"},
      {"4294967297", 0, 31, "expected an integer from 0 to 31, got 4294967297"},
      {"-1", 0, 31, "expected an integer from 0 to 31, got -1"},
      {"3.0", 0, 31, "expected an integer from 0 to 31, got 3.0"},
      {"\"3\"", 0, 31, "expected an integer from 0 to 31, got a string"},
      {"[3]", 0, 31, "expected an integer from 0 to 31, got an array"},
      {"null", 0, 31, "expected an integer from 0 to 31, got null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No fitting case holds 99, so a changed value shows that the reader wrote to it.
    std::int64_t out = 99;
    EXPECT_EQ(ReadJsonInteger(nlohmann::json::parse(c.text), c.min, c.max, out), c.problem);
    if (*c.problem == '\0') {
      EXPECT_EQ(out, nlohmann::json::parse(c.text).get<std::int64_t>());
    } else {
      EXPECT_EQ(out, 99) << "left as it was";
    }
  }
}

TEST(JsonNumbersTest, FloatsAreFiniteAndPositiveWhenAsked) {
  struct Case {
    const char* text;
    bool positive;
    const char* problem;
  };
  // The limits are those of float, not double: 1e39 is finite as a double but above the largest
  // float, about 3.4e38. Likewise 1e-50 is positive as a double but rounds to 0 as a float, so it
  // fails the positive check.
  const Case cases[] = {
      {"0.5", false, ""},
      {"-2", false, ""},
      {"3.4028234e38", false, ""},
      {"1e39", false, "expected a finite number, got 1e+39"},
      {"-1e300", false, "expected a finite number, got -1e+300"},
      {"0", true, "expected a positive finite number, got 0"},
      {"1e-50", true, "expected a positive finite number, got 1e-50"},
      {"-1", true, "expected a positive finite number, got -1"},
      {"true", false, "expected a finite number, got true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float out = 99;
    EXPECT_EQ(ReadJsonFloat(nlohmann::json::parse(c.text), out, c.positive), c.problem);
    if (*c.problem == '\0') {
      EXPECT_EQ(out, nlohmann::json::parse(c.text).get<float>());
    }
  }
  double big = 0;
  // Far beyond float range, so this passes only if the value stays a double throughout.
  EXPECT_EQ(ReadJsonDouble(nlohmann::json::parse("1e300"), big), "");
  EXPECT_EQ(big, 1e300);
}

}  // namespace
}  // namespace engine
