#pragma once

// Linear RGBA colours as floats (Color) and as bytes (Color32), with HSV conversion.

#include <cstdint>

namespace engine {

struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

  friend bool operator==(const Color&, const Color&) = default;
};

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  friend bool operator==(const Color32&, const Color32&) = default;
};

inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kBlack{0, 0, 0, 1};
inline constexpr Color kRed{1, 0, 0, 1};
inline constexpr Color kGreen{0, 1, 0, 1};
inline constexpr Color kBlue{0, 0, 1, 1};
inline constexpr Color kClear{0, 0, 0, 0};

// Clamps each component to 0..1 and rounds to the nearest byte. Throws std::invalid_argument on NaN.
Color32 ToBytes(Color color);

// Each byte divided by 255.
Color FromBytes(Color32 color);

// h, s and v each in 0..1 (h = hue in degrees / 360); alpha is ignored.
void RgbToHsv(Color color, float& h, float& s, float& v);

// Alpha is 1. h wraps around (1.25 means 0.25); s and v are used as given.
// Throws std::invalid_argument when h is not finite.
Color HsvToRgb(float h, float s, float v);

}  // namespace engine
