#pragma once

// A parsed JSON document, as the engine's readers see it (records, templates, target data files). A number
// with a fraction or an exponent keeps its text, so a float field is rounded once, straight from the
// decimal text (platform/engine/json_numbers.h); going through double first would misround a few values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arrays and objects nest at most this deep in the JSON the engine reads; deeper text is refused before
// any parser that recurses sees it.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether the arrays and objects of `text` nest deeper than `maxDepth`. Only counts brackets outside
// strings, so it is cheap; text that is not JSON may be counted loosely, and a parser refuses it anyway.
bool JsonNestsDeeperThan(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

struct JsonValue {
  enum class Kind : std::uint8_t { kNull, kBoolean, kInteger, kUnsigned, kFloat, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::int64_t integer = 0;           // kInteger: a number without fraction or exponent that fits
  std::uint64_t unsignedInteger = 0;  // kUnsigned: one above the int64 range
  double number = 0;                  // kFloat: the nearest double, always finite
  std::string text;                   // a string's contents, or a kFloat number as written
  std::vector<JsonValue> items;       // array elements, or object member values in the order written
  std::vector<std::string> keys;      // object member keys, parallel to items; a key may repeat

  bool IsNull() const { return kind == Kind::kNull; }
  bool IsBoolean() const { return kind == Kind::kBoolean; }
  // An integer is a number written without fraction or exponent.
  bool IsInteger() const { return kind == Kind::kInteger || kind == Kind::kUnsigned; }
  bool IsNumber() const { return IsInteger() || kind == Kind::kFloat; }
  bool IsString() const { return kind == Kind::kString; }
  bool IsArray() const { return kind == Kind::kArray; }
  bool IsObject() const { return kind == Kind::kObject; }
  // The last member with that key (so a repeated key overrides), or nullptr; nullptr for a non-object.
  const JsonValue* Find(std::string_view key) const;
};

// Nullopt for text holding no JSON value (empty or whitespace, after an optional UTF-8 byte-order mark).
// Throws JsonError for a syntax error ("syntax error: ..."), a number beyond the double range and nesting
// deeper than kMaxJsonDepth.
std::optional<JsonValue> ParseJson(std::string_view text);

// "a string", "an object", "null", "a number", ...
std::string JsonTypeName(const JsonValue& value);

}  // namespace engine
