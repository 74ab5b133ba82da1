/*
 * Converts between floating-point numbers and text with std::to_chars and std::from_chars.
 */
#include "platform/engine/float_text.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace engine {
namespace {

template <class T>
std::string ToText(T value) {
  std::array<char, 64> buffer{};
  const std::to_chars_result result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  // to_chars writes no terminating NUL, so result.ptr gives the length.
  return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::string FloatToText(float value) {
  return ToText(value);
}

std::string DoubleToText(double value) {
  return ToText(value);
}

std::optional<float> TextToFloat(std::string_view text) {
  float value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use: "1.5x" yields 1.5 without an error, and
  // only the end check rejects it.
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

}  // namespace engine
