#pragma once
// Named operations that scripts declare, so bindings and host messages can invoke them by name.

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/engine/float_text.h"
#include "platform/engine/printable_text.h"

namespace engine {

class Object;

// The argument of a named operation: none, or one plain value.
using Value = std::variant<std::monostate, bool, int, float, std::string>;

struct Operation {
  std::string_view name;
  std::function<void(Object&, const Value&)> invoke;
};

using OperationList = std::span<const Operation>;

// Raised when an operation receives an argument it cannot take.
class OperationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {

// Host messages carry text, so an operation taking a number reads it from the text.
inline std::optional<int> IntFromText(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

template <class T>
std::remove_cvref_t<T> ConvertArgument(std::string_view operation, const Value& value) {
  using Plain = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<Plain, std::string>) {
    if (std::holds_alternative<std::monostate>(value)) return std::string();
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
  } else if constexpr (std::is_same_v<Plain, bool>) {
    if (const auto* b = std::get_if<bool>(&value)) return *b;
  } else if constexpr (std::is_same_v<Plain, int>) {
    if (const auto* i = std::get_if<int>(&value)) return *i;
    if (const auto* s = std::get_if<std::string>(&value)) {
      if (const std::optional<int> parsed = IntFromText(*s)) return *parsed;
      throw OperationError("operation '" + std::string(operation) + "' takes a whole number, not '" +
                           PrintableText(*s) + "'");
    }
  } else if constexpr (std::is_same_v<Plain, float>) {
    if (const auto* f = std::get_if<float>(&value)) return *f;
    if (const auto* i = std::get_if<int>(&value)) return static_cast<float>(*i);
    if (const auto* s = std::get_if<std::string>(&value)) {
      const std::optional<float> parsed = TextToFloat(*s);
      if (parsed && std::isfinite(*parsed)) return *parsed;
      throw OperationError("operation '" + std::string(operation) + "' takes a finite number, not '" +
                           PrintableText(*s) + "'");
    }
  } else {
    static_assert(sizeof(T) == 0, "operations take no argument or one of bool, int, float, std::string");
  }
  throw OperationError("operation '" + std::string(operation) + "' got an argument of the wrong type");
}

}  // namespace detail

// Wraps a member function taking nothing or one plain value as a named operation.
template <class C>
Operation MakeOperation(std::string_view name, void (C::*method)()) {
  return {name, [method](Object& target, const Value&) { (static_cast<C&>(target).*method)(); }};
}

template <class C, class A>
Operation MakeOperation(std::string_view name, void (C::*method)(A)) {
  return {name, [name, method](Object& target, const Value& value) {
            (static_cast<C&>(target).*method)(detail::ConvertArgument<A>(name, value));
          }};
}

}  // namespace engine
