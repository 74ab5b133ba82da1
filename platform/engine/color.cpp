/*
 * Converts colours between floats and bytes and between RGB and HSV with functions that share no
 * state; both HSV directions split the hue circle into six sectors and work on the position within
 * one.
 */
#include "platform/engine/color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace engine {
namespace {

std::uint8_t ToByte(float value) {
  // std::clamp lets NaN through and lround has no defined result for it, so it is refused first.
  // 0.5 becomes 127.5, which lround takes to 128.
  if (std::isnan(value)) throw std::invalid_argument("ToBytes: color component is NaN");
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Color32 ToBytes(Color color) {
  return {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
}

Color FromBytes(Color32 color) {
  return {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
}

void RgbToHsv(Color color, float& h, float& s, float& v) {
  const float maxValue = std::max({color.r, color.g, color.b});
  const float minValue = std::min({color.r, color.g, color.b});
  const float delta = maxValue - minValue;
  v = maxValue;
  s = maxValue > 0 ? delta / maxValue : 0.0f;
  // A grey has no hue, and delta would be a zero divisor below.
  if (delta <= 0) {
    h = 0;
    return;
  }
  float sector = 0;  // hue in sixths of the circle
  if (maxValue == color.r) {
    sector = (color.g - color.b) / delta;
    // (1, 0, 0.5) gives -0.5, moved to 5.5, so h is about 0.917.
    if (sector < 0) sector += 6;
  } else if (maxValue == color.g) {
    sector = 2 + (color.b - color.r) / delta;
  } else {
    sector = 4 + (color.r - color.g) / delta;
  }
  h = sector / 6.0f;
  if (h >= 1.0f) h = 0.0f;
}

Color HsvToRgb(float h, float s, float v) {
  if (!std::isfinite(h)) throw std::invalid_argument("HsvToRgb: h must be finite");
  const float wrapped = h - std::floor(h);
  float sector = wrapped * 6.0f;
  // A tiny negative h such as -1e-9 rounds to wrapped == 1, which is sector 0 again.
  if (sector >= 6.0f) sector = 0.0f;
  const int index = static_cast<int>(sector);
  const float fraction = sector - static_cast<float>(index);
  const float p = v * (1 - s);
  const float q = v * (1 - s * fraction);
  const float t = v * (1 - s * (1 - fraction));
  switch (index) {
    case 0:
      return {v, t, p, 1};
    case 1:
      return {q, v, p, 1};
    case 2:
      return {p, v, t, 1};
    case 3:
      return {p, q, v, 1};
    case 4:
      return {t, p, v, 1};
    default:
      return {v, p, q, 1};
  }
}

}  // namespace engine
