/*
 * Checks conversion between floating-point numbers and text in both directions: output must be the
 * shortest text that reads back as the same value, and input must be one whole number or yield
 * nullopt. Fixed tables cover single values, a sweep over bit patterns joins the two directions,
 * and the last test repeats a few conversions under a comma-decimal locale.
 */
#include "platform/engine/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace engine {
namespace {

TEST(FloatTextTest, FloatToTextIsShortest) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {1.0f, "1"},
      {-2.5f, "-2.5"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {1e-7f, "1e-07"},
      {1e20f, "1e+20"},
      {1 / 3.0f, "0.33333334"},
      {123456792.0f, "123456792"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, FloatToText(c.value));
  }
  EXPECT_EQ("nan", FloatToText(std::numeric_limits<float>::quiet_NaN()));
}

TEST(FloatTextTest, DoubleToTextIsShortest) {
  EXPECT_EQ("0.1", DoubleToText(0.1));
  // The double sum lands one step above the double nearest 0.3, so 17 digits are needed to tell
  // the two apart.
  EXPECT_EQ("0.30000000000000004", DoubleToText(0.1 + 0.2));
  EXPECT_EQ("1", DoubleToText(1.0));
  EXPECT_EQ("1e-300", DoubleToText(1e-300));
  // The float 0.1 widened to double is not the double 0.1.
  EXPECT_EQ("0.10000000149011612", DoubleToText(0.1f));
}

TEST(FloatTextTest, FloatTextRoundTripsBitExact) {
  // A spread of bit patterns over all exponents, both signs, subnormals included.
  for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 0x000a3d71u) {
    // The loop bound is the bit pattern of infinity, so only finite values occur. The step fits
    // about 12.5 times into the 2^23 patterns of one exponent, so no exponent is skipped.
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      const auto value = std::bit_cast<float>(bits | sign);
      const std::optional<float> back = TextToFloat(FloatToText(value));
      ASSERT_TRUE(back.has_value()) << FloatToText(value);
      // Bits are compared because -0.0f == 0.0f would hide a lost sign.
      EXPECT_EQ(bits | sign, std::bit_cast<std::uint32_t>(*back)) << FloatToText(value);
    }
  }
}

TEST(FloatTextTest, TextToFloatAcceptsOnlyAWholeNumber) {
  struct Case {
    const char* text;
    std::optional<float> expected;
  };
  // Text beyond the float range, such as 1e39, is refused rather than turned into infinity,
  // although the word "inf" is accepted.
  const Case cases[] = {
      {"0.1", 0.1f},
      {"-2.5", -2.5f},
      {"1e-07", 1e-7f},
      {"1E5", 1e5f},
      {"3", 3.0f},
      {".5", 0.5f},
      {"inf", std::numeric_limits<float>::infinity()},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+1", std::nullopt},
      {"1.5x", std::nullopt},
      {"0x10", std::nullopt},
      {"1,5", std::nullopt},
      {"-", std::nullopt},
      {"1e39", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, TextToFloat(c.text));
  }
  // NaN never equals itself, so it cannot sit in the table above.
  EXPECT_TRUE(std::isnan(TextToFloat("nan").value()));
}

TEST(FloatTextTest, IgnoresProcessLocale) {
  // Only meaningful where a comma-decimal locale is installed; harmless otherwise.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  const std::string text = FloatToText(0.5f);
  const std::optional<float> dot = TextToFloat("0.5");
  const std::optional<float> comma = TextToFloat("0,5");
  // All conversions are done by now, so the old locale is back before anything is checked.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ("0.5", text);
  EXPECT_EQ(0.5f, dot);
  EXPECT_EQ(std::nullopt, comma);
}

}  // namespace
}  // namespace engine
