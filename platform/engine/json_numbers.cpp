/*
 * Reads a parsed JSON number into an integer, double or float after checking its type and range. A
 * failed check returns a phrase built by Expected and leaves the caller's out unchanged.
 */
#include "platform/engine/json_numbers.h"

#include <cmath>

#include "platform/engine/float_text.h"

namespace engine {

namespace {

// Strings and containers are named by type instead of printed, which keeps messages short.
std::string Shown(const nlohmann::json& value) {
  return value.is_string()       ? "a string"
         : value.is_structured() ? "an " + std::string(value.type_name())
                                 : value.dump();
}

std::string Expected(const char* what, const nlohmann::json& value) {
  return std::string("expected ") + what + ", got " + Shown(value);
}

}  // namespace

std::string ReadJsonInteger(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                            std::int64_t& out) {
  const std::string what = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
  // The library also counts unsigned values as integers, so this branch must come first.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // A negative max is ruled out before its cast, which would turn it into a huge bound. The cast
    // of number to signed runs after it is known to fit max.
    if (max < 0 || number > static_cast<std::uint64_t>(max) || static_cast<std::int64_t>(number) < min)
      return Expected(what.c_str(), value);
    out = static_cast<std::int64_t>(number);
    return {};
  }
  if (!value.is_number_integer()) return Expected(what.c_str(), value);
  const auto number = value.get<std::int64_t>();
  if (number < min || number > max) return Expected(what.c_str(), value);
  out = number;
  return {};
}

std::string ReadJsonDouble(const nlohmann::json& value, double& out, bool positive) {
  const char* what = positive ? "a positive finite number" : "a finite number";
  if (!value.is_number()) return Expected(what, value);
  const double number = value.get<double>();
  if (!std::isfinite(number) || (positive && !(number > 0))) return Expected(what, value);
  out = number;
  return {};
}

std::string ReadJsonFloat(const nlohmann::json& value, float& out, bool positive) {
  double number = 0;
  if (std::string problem = ReadJsonDouble(value, number, positive); !problem.empty()) return problem;
  const float result = std::fabs(number) < kFloatRoundingLimit ? static_cast<float>(number) : 0.0f;
  // A tiny number can pass as a positive double yet round to zero: 1e-60 becomes 0.0f and is
  // refused here. The 0.0f chosen above for too large values is never stored.
  if (std::fabs(number) >= kFloatRoundingLimit || (positive && !(result > 0))) {
    return Expected(positive ? "a positive finite number" : "a finite number", value);
  }
  out = result;
  return {};
}

}  // namespace engine
