#pragma once

// Records read and written as JSON objects by public field name. A record lists its fields, in the
// order they are written, with the member template of every field list (platform/engine/fields.h):
//   template <class V> void Fields(V& v) { v("modelName", modelName); v("isLock", isLock); }
// Field types: bool, integers, float, double, std::string, std::vector of any field type, nested
// records, Vector2/3/4 and Quaternion ({"x","y","z","w"}) and Color ({"r","g","b","a"}), and
// std::optional of any of them, which JSON null (or a missing key) leaves empty and which is written as null
// while empty.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/fields.h"
#include "platform/engine/json_value.h"
#include "platform/engine/math.h"

namespace engine {

namespace json_detail {

using Value = JsonValue;

// Nullopt for text holding no JSON value; JsonError naming `function` for a syntax error.
std::optional<Value> Parse(std::string_view text, const char* function);
std::string JoinPath(const std::string& path, std::string_view name);
std::string IndexPath(const std::string& path, std::size_t index);

bool ReadBool(const Value& value, const std::string& path);
std::int64_t ReadSigned(const Value& value, const std::string& path, std::int64_t min, std::int64_t max);
std::uint64_t ReadUnsigned(const Value& value, const std::string& path, std::uint64_t max);
float ReadFloat(const Value& value, const std::string& path);
double ReadDouble(const Value& value, const std::string& path);
const std::string& ReadString(const Value& value, const std::string& path);
const std::vector<Value>& ReadArray(const Value& value, const std::string& path);
void ExpectObject(const Value& value, const std::string& path);

void AppendQuoted(std::string& out, std::string_view text, const std::string& path);
void AppendFloat(std::string& out, float value, const std::string& path);
void AppendDouble(std::string& out, double value, const std::string& path);
void AppendSigned(std::string& out, std::int64_t value);
void AppendUnsigned(std::string& out, std::uint64_t value);

// A record lists its fields like a component does.
template <class T>
concept Record = std::is_class_v<T> && HasFields<T>;

template <class T>
concept Integer =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
    !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
inline constexpr bool kUnsupported = false;

inline constexpr const char* kComponentNames[] = {"x", "y", "z", "w"};
inline constexpr const char* kColorNames[] = {"r", "g", "b", "a"};

template <class T>
void WriteValue(std::string& out, const T& value, const std::string& path);

class Writer {
 public:
  Writer(std::string& out, const std::string& path) : out_(out), path_(path) {}

  template <class U>
  void operator()(std::string_view name, const U& value) {
    if (!first_) out_ += ',';
    first_ = false;
    const std::string path = JoinPath(path_, name);
    AppendQuoted(out_, name, path);
    out_ += ':';
    WriteValue(out_, value, path);
  }

 private:
  std::string& out_;
  const std::string& path_;
  bool first_ = true;
};

inline void WriteFloats(std::string& out, const float* values, const char* const* names, int count,
                        const std::string& path) {
  out += '{';
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += names[i];
    out += "\":";
    AppendFloat(out, values[i], JoinPath(path, names[i]));
  }
  out += '}';
}

template <class T>
void WriteValue(std::string& out, const T& value, const std::string& path) {
  if constexpr (IsOptional<T>::value) {
    if (value) {
      WriteValue<typename T::value_type>(out, *value, path);
    } else {
      out += "null";
    }
  } else if constexpr (std::same_as<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (Integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      AppendSigned(out, value);
    } else {
      AppendUnsigned(out, value);
    }
  } else if constexpr (std::same_as<T, float>) {
    AppendFloat(out, value, path);
  } else if constexpr (std::same_as<T, double>) {
    AppendDouble(out, value, path);
  } else if constexpr (std::same_as<T, std::string>) {
    AppendQuoted(out, value, path);
  } else if constexpr (IsVector<T>::value) {
    out += '[';
    std::size_t index = 0;
    for (const auto& item : value) {
      if (index > 0) out += ',';
      WriteValue<typename T::value_type>(out, item, IndexPath(path, index));
      ++index;
    }
    out += ']';
  } else if constexpr (std::same_as<T, Vector2> || std::same_as<T, Vector3> || std::same_as<T, Vector4> ||
                       std::same_as<T, Quaternion>) {
    // Quaternion components are indexed x, y, z, w like its storage.
    float values[4] = {};
    for (int i = 0; i < T::length(); ++i) values[i] = value[i];
    WriteFloats(out, values, kComponentNames, T::length(), path);
  } else if constexpr (std::same_as<T, Color>) {
    const float values[] = {value.r, value.g, value.b, value.a};
    WriteFloats(out, values, kColorNames, 4, path);
  } else if constexpr (Record<T>) {
    out += '{';
    Writer writer(out, path);
    // Fields is written for reading as well, so it takes a non-const record; writing only reads it.
    const_cast<T&>(value).Fields(writer);
    out += '}';
  } else {
    static_assert(kUnsupported<T>, "JsonWrite: unsupported field type");
  }
}

template <class T>
void ReadValue(const Value& json, T& value, const std::string& path);

class Reader {
 public:
  Reader(const Value& object, const std::string& path) : object_(object), path_(path) {}

  template <class U>
  void operator()(std::string_view name, U& value) {
    if (const Value* member = object_.Find(name)) ReadValue(*member, value, JoinPath(path_, name));
  }

 private:
  const Value& object_;
  const std::string& path_;
};

// Components missing from the JSON object keep their current value.
inline void ReadFloats(const Value& json, float* const* targets, const char* const* names, int count,
                       const std::string& path) {
  ExpectObject(json, path);
  for (int i = 0; i < count; ++i) {
    if (const Value* member = json.Find(names[i])) {
      *targets[i] = ReadFloat(*member, JoinPath(path, names[i]));
    }
  }
}

template <class T>
void ReadValue(const Value& json, T& value, const std::string& path) {
  if constexpr (IsOptional<T>::value) {
    if (json.kind == Value::Kind::kNull) {
      value.reset();
    } else {
      typename T::value_type item{};
      ReadValue(json, item, path);
      value = std::move(item);
    }
  } else if constexpr (std::same_as<T, bool>) {
    value = ReadBool(json, path);
  } else if constexpr (Integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      value = static_cast<T>(
          ReadSigned(json, path, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else {
      value = static_cast<T>(ReadUnsigned(json, path, std::numeric_limits<T>::max()));
    }
  } else if constexpr (std::same_as<T, float>) {
    value = ReadFloat(json, path);
  } else if constexpr (std::same_as<T, double>) {
    value = ReadDouble(json, path);
  } else if constexpr (std::same_as<T, std::string>) {
    value = ReadString(json, path);
  } else if constexpr (IsVector<T>::value) {
    const std::vector<Value>& items = ReadArray(json, path);
    T result;
    result.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      typename T::value_type item{};
      ReadValue(items[i], item, IndexPath(path, i));
      result.push_back(std::move(item));
    }
    value = std::move(result);
  } else if constexpr (std::same_as<T, Vector2> || std::same_as<T, Vector3> || std::same_as<T, Vector4> ||
                       std::same_as<T, Quaternion>) {
    float* targets[4] = {};
    for (int i = 0; i < T::length(); ++i) targets[i] = &value[i];
    ReadFloats(json, targets, kComponentNames, T::length(), path);
  } else if constexpr (std::same_as<T, Color>) {
    float* const targets[] = {&value.r, &value.g, &value.b, &value.a};
    ReadFloats(json, targets, kColorNames, 4, path);
  } else if constexpr (Record<T>) {
    ExpectObject(json, path);
    Reader reader(json, path);
    value.Fields(reader);
  } else {
    static_assert(kUnsupported<T>, "JsonRead: unsupported field type");
  }
}

template <class T>
void ReadRecord(const Value& root, T& record, const char* function) {
  if (root.kind != Value::Kind::kObject) {
    throw JsonError(std::string(function) + ": expected an object at the top level, got " +
                    JsonTypeName(root));
  }
  try {
    const std::string path;
    Reader reader(root, path);
    record.Fields(reader);
  } catch (const JsonError& error) {
    throw JsonError(std::string(function) + ": " + error.what());
  }
}

}  // namespace json_detail

// One line without whitespace, keys in field order. Floats are written by FloatToText and doubles by
// DoubleToText, except that negative zero is written "-0.0" so it reads back as a negative zero.
// Throws JsonError for a non-finite float or double and for a string that is not valid UTF-8.
template <class T>
std::string JsonWrite(const T& record) {
  static_assert(json_detail::Record<T>, "JsonWrite: the type needs a Fields member template");
  std::string out;
  json_detail::WriteValue(out, record, std::string());
  return out;
}

// Nullopt for text holding no JSON value (empty or whitespace, after an optional UTF-8 byte-order
// mark) and for a JSON null, which is no record either. Throws JsonError for a syntax error, a top-level
// value that is not an object, and a value of the wrong type or out of range for its field (the message names
// the field path, e.g. "models[2].isLock"). Unknown keys are skipped and missing keys keep the field's
// default.
template <class T>
std::optional<T> JsonRead(std::string_view text) {
  static_assert(json_detail::Record<T>, "JsonRead: the type needs a Fields member template");
  const std::optional<json_detail::Value> root = json_detail::Parse(text, "JsonRead");
  if (!root || root->kind == json_detail::Value::Kind::kNull) return std::nullopt;
  T record{};
  json_detail::ReadRecord(*root, record, "JsonRead");
  return record;
}

// As JsonRead, but overwrites the fields present in the text and keeps the others. Blank text
// and null change nothing; on an error the record is left unchanged.
template <class T>
void JsonReadInto(std::string_view text, T& record) {
  static_assert(json_detail::Record<T>, "JsonReadInto: the type needs a Fields member template");
  const std::optional<json_detail::Value> root = json_detail::Parse(text, "JsonReadInto");
  if (!root || root->kind == json_detail::Value::Kind::kNull) return;
  T copy = record;
  json_detail::ReadRecord(*root, copy, "JsonReadInto");
  record = std::move(copy);
}

}  // namespace engine
