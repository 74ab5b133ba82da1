#pragma once
// Named operations that scripts declare, so bindings and host messages can invoke them by name.

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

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
  } else if constexpr (std::is_same_v<Plain, float>) {
    if (const auto* f = std::get_if<float>(&value)) return *f;
    if (const auto* i = std::get_if<int>(&value)) return static_cast<float>(*i);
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
