#include "platform/engine/object.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace engine {
namespace {
// Instance ids only need to be unique within the process; they carry no state of an engine.
std::atomic<std::uint64_t> nextInstanceId{1};
}  // namespace

Object::Object() : life_(std::make_shared<ObjectLife>()), id_(nextInstanceId++) {
  life_->object = this;
}

Object::Object(const Object& other) : Object() {
  name_ = other.name_;
}

Object::~Object() {
  life_->object = nullptr;
}

bool Object::InvokeOperation(std::string_view operation, const Value& argument) {
  for (const Operation& op : Operations()) {
    if (op.name == operation) {
      op.invoke(*this, argument);
      return true;
    }
  }
  return false;
}

std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

}  // namespace engine
