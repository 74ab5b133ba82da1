/*
 * Checks colour conversion between float channels and bytes, and between RGB and HSV. Hue is a
 * fraction of a full turn, so green is 1/3. Out-of-range finite input is accepted, clamped for
 * bytes and wrapped for hue, while a NaN channel or infinite hue throws.
 */
#include "platform/engine/color.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace engine {
namespace {

TEST(ColorTest, ToBytesClampsAndRoundsToNearest) {
  struct Case {
    float value;
    std::uint8_t expected;
  };
  // Scaled by 255, 0.5 gives 127.5 and rounds up to 128, while 1.4 falls to 1 and 1.6 rises to 2.
  const Case cases[] = {{0, 0},      {1, 255},        {-0.5f, 0},      {2, 255},
                        {0.5f, 128}, {1.4f / 255, 1}, {1.6f / 255, 2}, {254.4f / 255, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.expected, ToBytes({c.value, 0, 0, 1}).r);
    EXPECT_EQ(c.expected, ToBytes({0, 0, 0, c.value}).a);
  }
}

TEST(ColorTest, ToBytesRejectsNaN) {
  EXPECT_THAT(
      [&] {
        ToBytes({std::numeric_limits<float>::quiet_NaN(), 0, 0, 1});
      },
      ::testing::ThrowsMessage<std::invalid_argument>(
          ::testing::HasSubstr("ToBytes: color component is NaN")));
}

TEST(ColorTest, FromBytesRoundTripsEveryByte) {
  for (int i = 0; i < 256; ++i) {
    const auto byte = static_cast<std::uint8_t>(i);
    const Color32 bytes{byte, byte, byte, byte};
    EXPECT_EQ(bytes, ToBytes(FromBytes(bytes)));
  }
  EXPECT_EQ((Color{1, 0, 51 / 255.0f, 0}), FromBytes({255, 0, 51, 0}));
}

TEST(ColorTest, RgbToHsvAndBack) {
  struct Case {
    Color rgb;
    float h, s, v;
  };
  // For (0.2, 0.4, 0.3) the maximum is 0.4 and the spread 0.2, so s is 0.5 and h is (2 + 0.1 /
  // 0.2) / 6, or 150 degrees. Greys have no hue and report 0.
  const Case cases[] = {
      {kRed, 0, 1, 1},
      {kGreen, 1 / 3.0f, 1, 1},
      {kBlue, 2 / 3.0f, 1, 1},
      {{1, 1, 0, 1}, 1 / 6.0f, 1, 1},
      {{1, 0, 1, 1}, 5 / 6.0f, 1, 1},
      {{0.5f, 0.25f, 0.25f, 1}, 0, 0.5f, 0.5f},
      {{0.2f, 0.4f, 0.3f, 1}, 150 / 360.0f, 0.5f, 0.4f},
      {kWhite, 0, 0, 1},
      {kBlack, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b);
    // Starts outside the valid range so an output left unwritten fails.
    float h = -1, s = -1, v = -1;
    RgbToHsv(c.rgb, h, s, v);
    EXPECT_NEAR(c.h, h, 1e-6f);
    EXPECT_NEAR(c.s, s, 1e-6f);
    EXPECT_NEAR(c.v, v, 1e-6f);
    // Converts back from the table's values, so an error in RgbToHsv cannot hide one here.
    const Color back = HsvToRgb(c.h, c.s, c.v);
    EXPECT_NEAR(c.rgb.r, back.r, 1e-6f);
    EXPECT_NEAR(c.rgb.g, back.g, 1e-6f);
    EXPECT_NEAR(c.rgb.b, back.b, 1e-6f);
    EXPECT_EQ(1.0f, back.a);
  }
}

TEST(ColorTest, HsvToRgbWrapsHue) {
  // These hues are exact in binary, so wrapping can be compared for equality.
  EXPECT_EQ(HsvToRgb(0.25f, 1, 1), HsvToRgb(2.25f, 1, 1));
  EXPECT_EQ(kRed, HsvToRgb(1, 1, 1));
  EXPECT_EQ(HsvToRgb(0.75f, 1, 1), HsvToRgb(-0.25f, 1, 1));
  EXPECT_THAT(
      [&] { HsvToRgb(std::numeric_limits<float>::infinity(), 1, 1); },
      ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr("HsvToRgb: h must be finite")));
}

}  // namespace
}  // namespace engine
