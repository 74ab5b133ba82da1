/*
 * Parses JSON text into a tree of JsonValue nodes. ParseJson deals with the byte-order mark, blank
 * text and NUL bytes, then lets the nlohmann SAX parser drive TreeBuilder, whose handlers attach
 * each value to the innermost open container. A handler that returns false stops the parse after
 * storing a message in error, which ParseJson throws as a JsonError. Signed, unsigned and float
 * numbers stay separate kinds, so readers of the tree can check ranges without loss.
 */
#include "platform/engine/json_value.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
namespace {

class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  JsonValue root;
  std::string error;

  bool null() override { return Add(JsonValue()) != nullptr; }
  bool boolean(bool value) override {
    JsonValue v;
    v.kind = JsonValue::Kind::kBoolean;
    v.boolean = value;
    return Add(std::move(v)) != nullptr;
  }
  bool number_integer(number_integer_t value) override {
    JsonValue v;
    v.kind = JsonValue::Kind::kInteger;
    v.integer = value;
    return Add(std::move(v)) != nullptr;
  }
  bool number_unsigned(number_unsigned_t value) override {
    JsonValue v;
    v.kind = JsonValue::Kind::kUnsigned;
    v.unsignedInteger = value;
    return Add(std::move(v)) != nullptr;
  }
  // Keeps the source text beside the double, so that a float can later be rounded once from the
  // digits instead of a second time from the double.
  bool number_float(number_float_t value, const string_t& text) override {
    JsonValue v;
    v.kind = JsonValue::Kind::kFloat;
    v.number = value;
    v.text = text;
    return Add(std::move(v)) != nullptr;
  }
  bool string(string_t& value) override {
    JsonValue v;
    v.kind = JsonValue::Kind::kString;
    v.text = std::move(value);
    return Add(std::move(v)) != nullptr;
  }
  // The SAX interface demands this handler, though JSON text has no binary values.
  bool binary(binary_t&) override {
    error = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) override { return Open(JsonValue::Kind::kObject); }
  bool key(string_t& value) override {
    pendingKey_ = std::move(value);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(JsonValue::Kind::kArray); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& exception) override {
    // The library's id for a number too large for a double, such as 1e400; it is reported apart
    // from syntax errors.
    constexpr int kNumberOverflow = 406;
    error = std::string(exception.id == kNumberOverflow ? "number out of range: " : "syntax error: ") +
            exception.what();
    return false;
  }

 private:
  // Containers still being filled. Only the innermost one grows, so pointers to the outer ones stay valid.
  std::vector<JsonValue*> open_;
  // One string is enough even for nested objects: Add moves the key into the parent before a
  // nested container can bring its own keys.
  std::string pendingKey_;

  // Stores a value as the root or in the innermost open container and returns its place there,
  // never null. In an object, keys[i] names items[i], so both must grow together; an array's keys
  // stay empty.
  JsonValue* Add(JsonValue&& value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    JsonValue& parent = *open_.back();
    if (parent.kind == JsonValue::Kind::kObject) parent.keys.push_back(std::move(pendingKey_));
    parent.items.push_back(std::move(value));
    return &parent.items.back();
  }

  bool Open(JsonValue::Kind kind) {
    // Tested before the container is added, so exactly kMaxJsonDepth levels are accepted and one
    // more fails.
    if (open_.size() >= kMaxJsonDepth) {
      error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    JsonValue container;
    container.kind = kind;
    open_.push_back(Add(std::move(container)));
    return true;
  }

  bool Close() {
    // The container already sits in its parent, so closing it only makes that parent the innermost
    // again. The parser has matched the brackets by then.
    open_.pop_back();
    return true;
  }
};

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
  // Searching from the back makes the last of duplicate keys win: {"a":1,"a":2} gives 2. Arrays
  // and scalars have no keys and yield null.
  for (std::size_t i = keys.size(); i-- > 0;) {
    if (keys[i] == key) return &items[i];
  }
  return nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Must come before the blank test, or text holding only the mark would count as content.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (IsBlank(text)) return std::nullopt;
  // JSON has no place for a raw NUL byte (a string writes it as \u0000), and the parser would stop at one.
  if (text.find('\0') != std::string_view::npos) {
    throw JsonError("syntax error: a NUL byte at " + std::to_string(text.find('\0')));
  }
  TreeBuilder builder;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) throw JsonError(builder.error);
  // The root is a member of a local, so without the move the whole tree would be copied.
  return std::move(builder.root);
}

std::string JsonTypeName(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBoolean:
      return "a boolean";
    case JsonValue::Kind::kInteger:
    case JsonValue::Kind::kUnsigned:
    case JsonValue::Kind::kFloat:
      return "a number";
    case JsonValue::Kind::kString:
      return "a string";
    case JsonValue::Kind::kArray:
      return "an array";
    case JsonValue::Kind::kObject:
      return "an object";
  }
  return "an unknown value";
}

// Scans the raw text without building a tree or checking syntax. For "[[1]]" and a maxDepth of 1,
// the second bracket raises depth to 2 and the answer is true.
bool JsonNestsDeeperThan(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so \" doesn't end the string and brackets after it still
        // count as string content.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Reached only with depth above 0, so a stray closing bracket can't wrap the unsigned count.
      --depth;
    }
  }
  return false;
}

}  // namespace engine
