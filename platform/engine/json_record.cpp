/*
 * Converts between parsed JSON values and plain C++ values for the record templates of
 * json_record.h, which pick a function here by field type. Reading starts with Parse; the Read
 * functions then check a value's kind and range before they return it, and the Append functions
 * add JSON text to the end of the caller's string. The path passed along, built up by JoinPath and
 * IndexPath, serves only the error messages, so a failure deep in a record names the field that
 * caused it.
 */
#include "platform/engine/json_record.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/float_text.h"
#include "platform/engine/json_numbers.h"

namespace engine::json_detail {
namespace {

[[noreturn]] void ThrowExpected(const std::string& path, const char* expected, const Value& got) {
  throw JsonError(path + ": expected " + expected + ", got " + JsonTypeName(got));
}

// Integers are printed from their parsed value, while a float gives back its source text, so a
// message shows 1e39 just as the input wrote it.
std::string NumberText(const Value& value) {
  switch (value.kind) {
    case Value::Kind::kInteger:
      return std::to_string(value.integer);
    case Value::Kind::kUnsigned:
      return std::to_string(value.unsignedInteger);
    default:
      return value.text;
  }
}

// An integral JSON number as a double, for integer fields given a number like 3.0 or 1e2.
double IntegralNumber(const Value& value, const std::string& path) {
  // 2.5 truncates to 2 and is refused, while 1e2 is 100 and passes. Only integrality is settled
  // here; the caller still has to check the range before it casts.
  if (!std::isfinite(value.number) || std::trunc(value.number) != value.number) {
    throw JsonError(path + ": expected an integer, got " + value.text);
  }
  return value.number;
}

// Takes the bounds as text so that signed and unsigned limits share it, as in "count: 300 is out
// of range [0, 255]".
[[noreturn]] void ThrowOutOfRange(const std::string& path, const Value& value, const std::string& min,
                                  const std::string& max) {
  throw JsonError(path + ": " + NumberText(value) + " is out of range [" + min + ", " + max + "]");
}

}  // namespace

// Puts the public function's name in front of a parser error. Blank text is no error: its nullopt
// passes through to the caller.
std::optional<Value> Parse(std::string_view text, const char* function) {
  try {
    return ParseJson(text);
  } catch (const JsonError& error) {
    throw JsonError(std::string(function) + ": " + error.what());
  }
}

// An empty path stands for the top-level record, so its fields get no leading dot: "" and "models"
// give "models", while "models[2]" and "isLock" give "models[2].isLock".
std::string JoinPath(const std::string& path, std::string_view name) {
  if (path.empty()) return std::string(name);
  std::string result = path;
  result += '.';
  result += name;
  return result;
}

std::string IndexPath(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

bool ReadBool(const Value& value, const std::string& path) {
  if (value.kind != Value::Kind::kBoolean) ThrowExpected(path, "a boolean", value);
  return value.boolean;
}

// Needs min to be -2^k and max to be 2^k - 1, as the limits of a signed integer type are; the
// unsigned and float cases rely on it.
std::int64_t ReadSigned(const Value& value, const std::string& path, std::int64_t min, std::int64_t max) {
  const auto outOfRange = [&] { ThrowOutOfRange(path, value, std::to_string(min), std::to_string(max)); };
  switch (value.kind) {
    case Value::Kind::kInteger:
      if (value.integer < min || value.integer > max) outOfRange();
      return value.integer;
    case Value::Kind::kUnsigned:
      // With min negative, an unsigned value can only be too large. Comparing as unsigned keeps a
      // value above the int64 range from turning negative first.
      if (value.unsignedInteger > static_cast<std::uint64_t>(max)) outOfRange();
      return static_cast<std::int64_t>(value.unsignedInteger);
    case Value::Kind::kFloat: {
      const double number = IntegralNumber(value, path);
      // min is -2^k exactly; max + 1 is 2^k, which is exact as a double while max itself may not be.
      const double limit = -static_cast<double>(min);
      // The range is checked before the cast, because casting a double that int64 can't hold is
      // undefined. For 64 bits, max as a double rounds up to 2^63, so a test against max would let
      // 2^63 through; number >= limit stops it.
      if (number < static_cast<double>(min) || number >= limit) outOfRange();
      const auto result = static_cast<std::int64_t>(number);
      if (result < min || result > max) outOfRange();
      return result;
    }
    default:
      ThrowExpected(path, "an integer", value);
  }
}

// Needs max to be 2^k - 1, as the limit of an unsigned type is, for the float case to get an exact
// bound.
std::uint64_t ReadUnsigned(const Value& value, const std::string& path, std::uint64_t max) {
  const auto outOfRange = [&] { ThrowOutOfRange(path, value, "0", std::to_string(max)); };
  switch (value.kind) {
    case Value::Kind::kInteger:
      // The sign is tested first, since -1 cast to unsigned would become a huge number.
      if (value.integer < 0 || static_cast<std::uint64_t>(value.integer) > max) outOfRange();
      return static_cast<std::uint64_t>(value.integer);
    case Value::Kind::kUnsigned:
      if (value.unsignedInteger > max) outOfRange();
      return value.unsignedInteger;
    case Value::Kind::kFloat: {
      const double number = IntegralNumber(value, path);
      // Halving first avoids max + 1 wrapping to 0 for 64 bits. For max 255 this is 127 + 1 = 128,
      // doubled to 256.
      const double limit = static_cast<double>(max / 2 + 1) * 2;  // max + 1, exact as a power of two
      if (number < 0 || number >= limit) outOfRange();
      const auto result = static_cast<std::uint64_t>(number);
      if (result > max) outOfRange();
      return result;
    }
    default:
      ThrowExpected(path, "an integer", value);
  }
}

float ReadFloat(const Value& value, const std::string& path) {
  if (!value.IsNumber()) ThrowExpected(path, "a number", value);
  float result = 0;
  // The kind is already known to be a number, so a failure here can only mean range, and the
  // returned phrase gives way to one with the path. 1e39 fails, while 1e-50 reads as 0.
  if (!ReadJsonFloat(value, result).empty()) {
    throw JsonError(path + ": " + NumberText(value) + " is out of range for a float");
  }
  return result;
}

double ReadDouble(const Value& value, const std::string& path) {
  if (!value.IsNumber()) ThrowExpected(path, "a number", value);
  double result = 0;
  if (!ReadJsonDouble(value, result).empty()) {
    throw JsonError(path + ": " + NumberText(value) + " is out of range for a double");
  }
  return result;
}

// The result refers into the value and lives only as long as it does. The kind check matters
// because a float also keeps its digits in text.
const std::string& ReadString(const Value& value, const std::string& path) {
  if (value.kind != Value::Kind::kString) ThrowExpected(path, "a string", value);
  return value.text;
}

const std::vector<Value>& ReadArray(const Value& value, const std::string& path) {
  if (value.kind != Value::Kind::kArray) ThrowExpected(path, "an array", value);
  return value.items;
}

void ExpectObject(const Value& value, const std::string& path) {
  if (value.kind != Value::Kind::kObject) ThrowExpected(path, "an object", value);
}

// The JSON library does the escaping and adds the quotes. It rejects malformed UTF-8 while
// dumping, before anything is appended, so out is unchanged when this throws.
void AppendQuoted(std::string& out, std::string_view text, const std::string& path) {
  try {
    out += nlohmann::json(std::string(text)).dump();
  } catch (const nlohmann::json::type_error&) {
    throw JsonError("JsonWrite: " + path + ": string is not valid UTF-8");
  }
}

void AppendFloat(std::string& out, float value, const std::string& path) {
  // JSON has no notation for infinity or NaN, so they're refused rather than written as text that
  // no parser would take back.
  if (!std::isfinite(value))
    throw JsonError("JsonWrite: " + path + ": non-finite float " + FloatToText(value));
  // "-0" would read back as the integer 0 and lose its sign.
  out += value == 0 && std::signbit(value) ? "-0.0" : FloatToText(value);
}

void AppendDouble(std::string& out, double value, const std::string& path) {
  if (!std::isfinite(value)) {
    throw JsonError("JsonWrite: " + path + ": non-finite double " + DoubleToText(value));
  }
  out += value == 0 && std::signbit(value) ? "-0.0" : DoubleToText(value);
}

void AppendSigned(std::string& out, std::int64_t value) {
  out += std::to_string(value);
}

void AppendUnsigned(std::string& out, std::uint64_t value) {
  out += std::to_string(value);
}

}  // namespace engine::json_detail
