/*
 * Parses JSON text into a tree of Value nodes and supplies the checked reads and text appends that
 * the record templates call. Parse feeds a SAX handler that builds the tree; FindMember, JoinPath
 * and IndexPath then locate values and name them for messages. The Read functions check kind and
 * range and throw JsonError with the field path, while the Append functions add one scalar to the
 * output. JsonNestsDeeperThan stands apart and scans raw text without building anything.
 */
#include "platform/engine/json_record.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/engine/float_text.h"

namespace engine::json_detail {
namespace {

// Receives parser callbacks in document order and keeps a stack of the containers still open. A
// callback that returns false stops the parse and sets error first, because Parse puts that text
// in its exception.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string error;

  bool null() override { return Add(Value()) != nullptr; }
  bool boolean(bool value) override {
    Value v;
    v.kind = Value::Kind::kBoolean;
    v.boolean = value;
    return Add(std::move(v)) != nullptr;
  }
  // The parser reports negative integers here and non-negative ones through number_unsigned, so 5
  // becomes kUnsigned even when it is meant for a signed field.
  bool number_integer(number_integer_t value) override {
    Value v;
    v.kind = Value::Kind::kInteger;
    v.integer = value;
    return Add(std::move(v)) != nullptr;
  }
  bool number_unsigned(number_unsigned_t value) override {
    Value v;
    v.kind = Value::Kind::kUnsigned;
    v.unsignedInteger = value;
    return Add(std::move(v)) != nullptr;
  }
  bool number_float(number_float_t value, const string_t& text) override {
    Value v;
    v.kind = Value::Kind::kFloat;
    v.number = value;
    // The literal is kept because ReadFloat parses it again and error messages quote it as
    // written.
    v.text = text;
    return Add(std::move(v)) != nullptr;
  }
  bool string(string_t& value) override {
    Value v;
    v.kind = Value::Kind::kString;
    v.text = std::move(value);
    return Add(std::move(v)) != nullptr;
  }
  bool binary(binary_t&) override {
    error = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) override { return Open(Value::Kind::kObject); }
  bool key(string_t& value) override {
    // Held until the next Add, which files it with the member's value. For a nested container,
    // Open calls Add before any inner key arrives, so one pending key is enough.
    pendingKey_ = std::move(value);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Value::Kind::kArray); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& exception) override {
    constexpr int kNumberOverflow = 406;
    // A literal too large for a double, such as 1e999, arrives here instead of in number_float, so
    // it gets its own wording.
    error = std::string(exception.id == kNumberOverflow ? "number out of range: " : "syntax error: ") +
            exception.what();
    return false;
  }

 private:
  // Containers still being filled. Only the innermost one grows, so pointers to the outer ones stay valid.
  std::vector<Value*> open_;
  std::string pendingKey_;

  // Stores the value as the root or as the last item of the innermost open container. The returned
  // pointer holds until that container gets another item, which can't happen before a nested
  // container is closed.
  Value* Add(Value&& value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Value& parent = *open_.back();
    // Key and value are appended together, so keys[i] belongs to items[i]; FindMember depends on
    // that.
    if (parent.kind == Value::Kind::kObject) parent.keys.push_back(std::move(pendingKey_));
    parent.items.push_back(std::move(value));
    return &parent.items.back();
  }

  bool Open(Value::Kind kind) {
    // The outermost container counts as level one: the 256th is accepted with 255 open, and the
    // 257th is refused. This also bounds the recursion of code that later walks or destroys the
    // tree.
    if (open_.size() >= kMaxJsonDepth) {
      error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    Value container;
    container.kind = kind;
    // The container is attached to its parent first, so the stack points at its final place in the
    // tree and not at the local variable.
    open_.push_back(Add(std::move(container)));
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }
};

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

[[noreturn]] void ThrowExpected(const std::string& path, const char* expected, const Value& got) {
  throw JsonError(path + ": expected " + expected + ", got " + TypeName(got));
}

// Integers are formatted from their value; a floating-point number is shown as it was written, so
// 1e2 stays 1e2 in the message.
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
  // Truncation leaves 1e2 at 100 but turns 2.5 into 2, so 2.5 is refused. Huge integral values
  // pass and are left to the callers' range checks.
  if (!std::isfinite(value.number) || std::trunc(value.number) != value.number) {
    throw JsonError(path + ": expected an integer, got " + value.text);
  }
  return value.number;
}

[[noreturn]] void ThrowOutOfRange(const std::string& path, const Value& value, const std::string& min,
                                  const std::string& max) {
  throw JsonError(path + ": " + NumberText(value) + " is out of range [" + min + ", " + max + "]");
}

}  // namespace

std::optional<Value> Parse(std::string_view text, const char* function) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Comes after the byte-order mark is removed, so text with nothing but the mark is blank too. It
  // must precede the parser, which treats empty input as a syntax error.
  if (IsBlank(text)) return std::nullopt;
  // JSON has no place for a raw NUL byte (a string writes it as \u0000), and the parser would stop at one.
  if (text.find('\0') != std::string_view::npos) {
    throw JsonError(std::string(function) + ": syntax error: a NUL byte at " +
                    std::to_string(text.find('\0')));
  }
  TreeBuilder builder;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) {
    throw JsonError(std::string(function) + ": " + builder.error);
  }
  // The explicit move avoids copying the whole tree, since a member of a local object isn't moved
  // automatically on return.
  return std::move(builder.root);
}

const Value* FindMember(const Value& object, std::string_view key) {
  // Walks backwards so that {"a":1,"a":2} yields 2. The test happens before the decrement, so the
  // unsigned index stops at zero and an object without members gives nullptr.
  for (std::size_t i = object.keys.size(); i-- > 0;) {
    if (object.keys[i] == key) return &object.items[i];
  }
  return nullptr;
}

std::string TypeName(const Value& value) {
  switch (value.kind) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kBoolean:
      return "a boolean";
    case Value::Kind::kInteger:
    case Value::Kind::kUnsigned:
    case Value::Kind::kFloat:
      return "a number";
    case Value::Kind::kString:
      return "a string";
    case Value::Kind::kArray:
      return "an array";
    case Value::Kind::kObject:
      return "an object";
  }
  return "an unknown value";
}

std::string JoinPath(const std::string& path, std::string_view name) {
  // A top-level field has no prefix, so it reads "models" rather than ".models". Deeper names join
  // with a dot, as in "models[2].isLock".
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

// Accepts all three number kinds, because the parser picks the kind from the spelling and not from
// the field. The bounds must be those of a signed integer type, as the floating-point branch
// derives its upper limit from min.
std::int64_t ReadSigned(const Value& value, const std::string& path, std::int64_t min, std::int64_t max) {
  const auto outOfRange = [&] { ThrowOutOfRange(path, value, std::to_string(min), std::to_string(max)); };
  switch (value.kind) {
    case Value::Kind::kInteger:
      if (value.integer < min || value.integer > max) outOfRange();
      return value.integer;
    case Value::Kind::kUnsigned:
      // min is negative here, so an unsigned value can only be too large. For an 8-bit field, 200
      // exceeds 127 and is refused before the cast.
      if (value.unsignedInteger > static_cast<std::uint64_t>(max)) outOfRange();
      return static_cast<std::int64_t>(value.unsignedInteger);
    case Value::Kind::kFloat: {
      const double number = IntegralNumber(value, path);
      // min is -2^k exactly; max + 1 is 2^k, which is exact as a double while max itself may not be.
      const double limit = -static_cast<double>(min);
      // For an 8-bit field the limit is 128, so 127.0 passes and 128.0 fails. Checking first
      // matters because converting a double outside the integer's range is undefined.
      if (number < static_cast<double>(min) || number >= limit) outOfRange();
      const auto result = static_cast<std::int64_t>(number);
      if (result < min || result > max) outOfRange();
      return result;
    }
    default:
      ThrowExpected(path, "an integer", value);
  }
}

std::uint64_t ReadUnsigned(const Value& value, const std::string& path, std::uint64_t max) {
  const auto outOfRange = [&] { ThrowOutOfRange(path, value, "0", std::to_string(max)); };
  switch (value.kind) {
    case Value::Kind::kInteger:
      // The sign is tested before the cast, which would turn -1 into the largest unsigned value.
      if (value.integer < 0 || static_cast<std::uint64_t>(value.integer) > max) outOfRange();
      return static_cast<std::uint64_t>(value.integer);
    case Value::Kind::kUnsigned:
      if (value.unsignedInteger > max) outOfRange();
      return value.unsignedInteger;
    case Value::Kind::kFloat: {
      const double number = IntegralNumber(value, path);
      // For max 255 this is (127 + 1) * 2 = 256. Adding one to the largest 64-bit max directly
      // would wrap to 0, so it is halved first and doubled as a double.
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
  switch (value.kind) {
    case Value::Kind::kInteger:
      // Integers beyond 24 significant bits round to the nearest float: 16777217 is read as
      // 16777216.
      return static_cast<float>(value.integer);
    case Value::Kind::kUnsigned:
      return static_cast<float>(value.unsignedInteger);
    case Value::Kind::kFloat: {
      // The double serves as a range check, and the result comes from the original text below.
      if (std::isfinite(value.number) && std::fabs(value.number) < kFloatRoundingLimit) {
        float result = 0;
        const char* end = value.text.data() + value.text.size();
        const std::from_chars_result parsed = std::from_chars(value.text.data(), end, result);
        if (parsed.ec == std::errc() && parsed.ptr == end) return result;
        // Underflow: the double is already a good enough stand-in for a number this close to zero.
        return static_cast<float>(value.number);
      }
      throw JsonError(path + ": " + value.text + " is out of range for a float");
    }
    default:
      ThrowExpected(path, "a number", value);
  }
}

double ReadDouble(const Value& value, const std::string& path) {
  switch (value.kind) {
    case Value::Kind::kInteger:
      return static_cast<double>(value.integer);
    case Value::Kind::kUnsigned:
      return static_cast<double>(value.unsignedInteger);
    case Value::Kind::kFloat:
      if (!std::isfinite(value.number))
        throw JsonError(path + ": " + value.text + " is out of range for a double");
      return value.number;
    default:
      ThrowExpected(path, "a number", value);
  }
}

// Returns a reference into the parsed tree, so it is valid no longer than the Value itself.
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

void AppendQuoted(std::string& out, std::string_view text, const std::string& path) {
  try {
    // The library adds the quotes and escapes. It throws on invalid UTF-8 before anything is
    // appended, so out stays as it was.
    out += nlohmann::json(std::string(text)).dump();
  } catch (const nlohmann::json::type_error&) {
    throw JsonError("JsonWrite: " + path + ": string is not valid UTF-8");
  }
}

void AppendFloat(std::string& out, float value, const std::string& path) {
  // JSON has no notation for infinity or NaN, so writing stops with the field path.
  if (!std::isfinite(value))
    throw JsonError("JsonWrite: " + path + ": non-finite float " + FloatToText(value));
  // "-0" would read back as the integer 0 and lose its sign.
  out += value == 0 && std::signbit(value) ? "-0.0" : FloatToText(value);
}

void AppendDouble(std::string& out, double value, const std::string& path) {
  if (!std::isfinite(value)) {
    throw JsonError("JsonWrite: " + path + ": non-finite double " + DoubleToText(value));
  }
  // Both zeros compare equal to 0, so the sign bit is what singles out the negative one.
  out += value == 0 && std::signbit(value) ? "-0.0" : DoubleToText(value);
}

void AppendSigned(std::string& out, std::int64_t value) {
  out += std::to_string(value);
}

void AppendUnsigned(std::string& out, std::uint64_t value) {
  out += std::to_string(value);
}

}  // namespace engine::json_detail

namespace engine {

// Tracks bracket depth in one pass without recursion or allocation. For "[[1]]" a limit of 2 gives
// false, while a limit of 1 gives true at the second bracket.
bool JsonNestsDeeperThan(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote doesn't end the string and brackets
        // after it stay uncounted. A backslash at the very end just ends the loop.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth test above keeps a stray closing bracket from wrapping the unsigned counter
      // below zero.
      --depth;
    }
  }
  return false;
}

}  // namespace engine
