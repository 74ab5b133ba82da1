#pragma once
// Base of everything attached to a scene object.

#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/engine/fields.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace engine {

class Engine;
class EventBase;
class SceneObject;
class Script;
class Transform;

// Walks the references a component holds, so a copied hierarchy can re-aim the ones that point inside it.
// As a visitor of a field list (see fields.h) it looks into every field: handles, events, and vectors,
// maps, optionals and records of them; other fields it passes by.
class ReferenceVisitor {
 public:
  virtual ~ReferenceVisitor() = default;
  virtual void Visit(RefBase& reference) = 0;
  virtual void Visit(EventBase& event) = 0;

  template <class T>
  void operator()(T& field) {
    Visit(field);
  }
  template <class T>
  void operator()(std::string_view, T& field) {
    Field(field);
  }
  template <class T>
  void operator()(std::string_view, StateField<T> field) {
    Field(field.value);
  }

 private:
  template <class T>
  void Field(T& field) {
    if constexpr (std::is_base_of_v<RefBase, T> || std::is_base_of_v<EventBase, T>) {
      Visit(field);
    } else if constexpr (requires { typename T::mapped_type; }) {
      for (auto& entry : field) Field(entry.second);
    } else if constexpr (fields_detail::Range<T>) {
      for (auto& item : field) Field(item);
    } else if constexpr (requires {
                           field.has_value();
                           *field;
                         }) {
      if (field.has_value()) Field(*field);
    } else if constexpr (HasFields<T>) {
      field.Fields(*this);
    }
  }
};

// Walks a component's field list with a visitor, knowing its exact type.
template <class T>
void VisitFieldsOf(Component& component, ReferenceVisitor& visitor) {
  static_cast<T&>(component).Fields(visitor);
}

class Component : public Object {
 public:
  Component() = default;
  Component(const Component& other) : Object(other) {}

  SceneObject& Owner() const { return *owner_; }
  bool HasOwner() const { return owner_ != nullptr; }
  Transform& GetTransform() const;
  Engine& GetEngine() const;

  template <class T>
  T* GetComponent() const;

  // Walks the references of the type's field list (fields.h): what a copy re-aims. A reference that is not
  // in the list is not re-aimed, so every reference a script holds belongs there.
  void VisitAllReferences(ReferenceVisitor& visitor);

  bool IsCopyable() const { return clone_ != nullptr; }
  bool DestroyRequested() const { return destroyRequested_; }
  // This component as a script, or none: what the engine asks of every component it adds, copies or
  // activates, without the cost of a dynamic cast.
  virtual Script* AsScript() { return nullptr; }

 private:
  friend class SceneObject;
  friend class Engine;
  using CloneFn = std::unique_ptr<Component> (*)(const Component&);

  SceneObject* owner_ = nullptr;
  CloneFn clone_ = nullptr;
  VisitFieldsFn visitFields_ = nullptr;
  bool destroyRequested_ = false;
  // Disabled as part of a destruction pass: nothing may enable it again.
  bool dying_ = false;
};

}  // namespace engine
