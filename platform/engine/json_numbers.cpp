#include "platform/engine/json_numbers.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

namespace engine {

namespace {

// The value as a message shows it: a number as the parser read it, "1e+39" for 1e39.
std::string Shown(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBoolean:
      return value.boolean ? "true" : "false";
    case JsonValue::Kind::kInteger:
      return std::to_string(value.integer);
    case JsonValue::Kind::kUnsigned:
      return std::to_string(value.unsignedInteger);
    case JsonValue::Kind::kFloat:
      return nlohmann::json(value.number).dump();
    default:
      return JsonTypeName(value);
  }
}

std::string Expected(const char* what, const JsonValue& value) {
  return std::string("expected ") + what + ", got " + Shown(value);
}

// The number rounded once to a float, or nullopt when it rounds beyond the float range.
std::optional<float> NearestFloat(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::kInteger:
      return static_cast<float>(value.integer);
    case JsonValue::Kind::kUnsigned:
      return static_cast<float>(value.unsignedInteger);
    default:
      break;
  }
  float result = 0;
  const char* end = value.text.data() + value.text.size();
  const std::from_chars_result parsed = std::from_chars(value.text.data(), end, result);
  if (parsed.ptr != end) return std::nullopt;  // not a JSON number's text
  if (parsed.ec == std::errc()) return result;
  // Out of range: below the smallest float it rounds to zero, above the largest to infinity. The double
  // tells which, as it is finite and so can only be small where the float underflows.
  if (parsed.ec == std::errc::result_out_of_range && std::fabs(value.number) < 1) {
    return std::copysign(0.0f, static_cast<float>(value.number));
  }
  return std::nullopt;
}

}  // namespace

std::string ReadJsonInteger(const JsonValue& value, std::int64_t min, std::int64_t max, std::int64_t& out) {
  const std::string what = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
  if (value.kind == JsonValue::Kind::kUnsigned) {
    const std::uint64_t number = value.unsignedInteger;
    if (max < 0 || number > static_cast<std::uint64_t>(max) || static_cast<std::int64_t>(number) < min)
      return Expected(what.c_str(), value);
    out = static_cast<std::int64_t>(number);
    return {};
  }
  if (value.kind != JsonValue::Kind::kInteger) return Expected(what.c_str(), value);
  if (value.integer < min || value.integer > max) return Expected(what.c_str(), value);
  out = value.integer;
  return {};
}

std::string ReadJsonDouble(const JsonValue& value, double& out, bool positive) {
  const char* what = positive ? "a positive finite number" : "a finite number";
  double number = 0;
  switch (value.kind) {
    case JsonValue::Kind::kInteger:
      number = static_cast<double>(value.integer);
      break;
    case JsonValue::Kind::kUnsigned:
      number = static_cast<double>(value.unsignedInteger);
      break;
    case JsonValue::Kind::kFloat:
      // The parser rounded it once from the text.
      number = value.number;
      break;
    default:
      return Expected(what, value);
  }
  if (!std::isfinite(number) || (positive && !(number > 0))) return Expected(what, value);
  out = number;
  return {};
}

std::string ReadJsonFloat(const JsonValue& value, float& out, bool positive) {
  const char* what = positive ? "a positive finite number" : "a finite number";
  if (!value.IsNumber()) return Expected(what, value);
  const std::optional<float> number = NearestFloat(value);
  if (!number || (positive && !(*number > 0))) return Expected(what, value);
  out = *number;
  return {};
}

}  // namespace engine
