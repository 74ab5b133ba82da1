#pragma once
// Base of everything the engine hands out by handle: scene objects, components and assets.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/engine/operation.h"

namespace engine {

class Object;

// Shared between an object and the handles aimed at it; cleared when the object is destroyed.
struct ObjectLife {
  Object* object = nullptr;
};

class Object {
 public:
  Object();
  // A copy is a new object with its own identity; only the name is carried over.
  Object(const Object& other);
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::uint64_t InstanceId() const { return id_; }

  // Operations that bindings and host messages may invoke on this object by name.
  virtual OperationList Operations() const { return {}; }
  // Runs the operation of that name; false when this object declares none.
  bool InvokeOperation(std::string_view operation, const Value& argument);

  const std::shared_ptr<ObjectLife>& Life() const { return life_; }

 protected:
  // Makes every handle to this object read as absent from now on.
  void MarkDestroyed() { life_->object = nullptr; }

 private:
  std::shared_ptr<ObjectLife> life_;
  std::string name_;
  std::uint64_t id_;
};

// Name of a dynamic type for messages, e.g. "engine::Camera".
std::string TypeName(const std::type_info& type);

}  // namespace engine
