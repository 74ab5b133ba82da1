/*
 * Checks how numbers in parsed JSON become integers, floats and doubles. The readers return a
 * problem text, empty on success, and write the value through an out parameter. The last test
 * sends the same number texts through the plain reader and through a record, and expects identical
 * bits from both.
 */
#include "platform/engine/json_numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/engine/fields.h"
#include "platform/engine/json_record.h"
#include "platform/engine/math.h"
#include "tests/support/json_number_cases.h"

namespace engine {
namespace {

TEST(JsonNumbersTest, IntegersAreReadOnlyWhenTheyFit) {
  struct Case {
    const char* text;
    std::int64_t min;
    std::int64_t max;
    const char* problem;  // empty when it fits
  };
  // The large values catch silent narrowing: 18446744073709551615 is 2^64 - 1 and would wrap to
  // -1, and 4294967297 is 2^32 + 1, which cut to 32 bits would be 1 and seem to fit 0 to 31. A
  // value written as 3.0 is refused for its form.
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
    std::int64_t out = 99;
    EXPECT_EQ(ReadJsonInteger(*ParseJson(c.text), c.min, c.max, out), c.problem);
    if (*c.problem == '\0') {
      EXPECT_EQ(out, std::stoll(c.text));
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
  // Limits apply to the value as a float: 1e39 is finite as a double but too large here, and 1e-50
  // rounds to 0, so it is not positive.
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
    EXPECT_EQ(ReadJsonFloat(*ParseJson(c.text), out, c.positive), c.problem);
    if (*c.problem == '\0') {
      EXPECT_EQ(out, std::stof(c.text));
    }
  }
  double big = 0;
  EXPECT_EQ(ReadJsonDouble(*ParseJson("1e300"), big), "");
  EXPECT_EQ(big, 1e300);
}

// Has one float at the top level and others nested in a vector, so both routes through the record
// reader are covered.
struct Sample {
  float value = 0;
  Vector3 position;
  template <class V>
  void Fields(V& v) {
    v("value", value);
    v("position", position);
  }
};

TEST(JsonNumbersTest, FloatsAreRoundedOnceFromTheirTextByTheNumberReaderAndByRecords) {
  // Going through double can round twice. A text just above 1 + 2^-24 may become exactly that
  // double, a tie that then rounds down to 1, whereas rounding straight to float gives 1 + 2^-23.
  for (const armod::testing::JsonNumberCase& c : armod::testing::kJsonNumberCases) {
    SCOPED_TRACE(c.text);
    float read = 0;
    ASSERT_EQ(ReadJsonFloat(*ParseJson(c.text), read), "");
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read), c.bits);

    const std::string text = c.text;
    // The position leaves out z, and the record must still be read.
    const std::optional<Sample> record =
        JsonRead<Sample>(R"({"value":)" + text + R"(,"position":{"x":0,"y":)" + text + "}}");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(record->value), c.bits);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(record->position.y), c.bits);
  }
}

}  // namespace
}  // namespace engine
