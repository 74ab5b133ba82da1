#pragma once
// Base of everything attached to a scene object.

#include <memory>
#include <type_traits>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace engine {

class Engine;
class EventBase;
class SceneObject;
class Transform;

// Walks the references a component holds, so a copied hierarchy can re-aim the ones that point inside it.
class ReferenceVisitor {
 public:
  virtual ~ReferenceVisitor() = default;
  virtual void Visit(RefBase& reference) = 0;
  virtual void Visit(EventBase& event) = 0;

  template <class T>
  void operator()(T& field) {
    Visit(field);
  }
};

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

  // Lists every Ref and Event field; components with references override it.
  virtual void VisitReferences(ReferenceVisitor&) {}

  bool IsCopyable() const { return clone_ != nullptr; }
  bool DestroyRequested() const { return destroyRequested_; }

 private:
  friend class SceneObject;
  friend class Engine;
  using CloneFn = std::unique_ptr<Component> (*)(const Component&);

  SceneObject* owner_ = nullptr;
  CloneFn clone_ = nullptr;
  bool destroyRequested_ = false;
  // Disabled as part of a destruction pass: nothing may enable it again.
  bool dying_ = false;
};

}  // namespace engine
