#pragma once
// A node of a scene: name, active flag, layer, tag, a transform and the components attached to it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/script.h"

namespace engine {

class Engine;
class Scene;
class Transform;

class SceneObject final : public Object {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject() override;

  Engine& GetEngine() const { return *engine_; }
  Transform& GetTransform() const { return *transform_; }
  // The scene it belongs to; none for a template that lives outside every scene.
  Scene* GetScene() const { return scene_; }

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  // Adds a component; `init` runs on it before the created callback, so that callback sees its values.
  template <class T, class Init>
  T* AddComponentWith(Init&& init) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>();
    init(*component);
    return static_cast<T*>(
        Attach(std::move(component), CloneFunction<T>(), CallbackMask<T>(), FieldsFunction<T>()));
  }
  template <class T>
  T* AddComponent() {
    return AddComponentWith<T>([](T&) {});
  }
  // Adds a component made elsewhere, such as by a template loader that knows its type; `fields` walks
  // its field list (FieldsFunction<T>()), none for a type without one.
  Component* AddComponent(std::unique_ptr<Component> component,
                          std::unique_ptr<Component> (*clone)(const Component&),
                          VisitFieldsFn fields = nullptr);

  // The walker of T's field list, or none when T has no Fields.
  template <class T>
  static VisitFieldsFn FieldsFunction() {
    if constexpr (HasFields<T>) {
      return &VisitFieldsOf<T>;
    } else {
      return nullptr;
    }
  }

  // Each type is looked up among the components once; the answer is kept until they change.
  template <class T>
  T* GetComponent() const {
    const Lookup& lookup = LookUp(typeid(T), &FirstOf<T>);
    return static_cast<T*>(lookup.first);
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    const Lookup& lookup = LookUp(typeid(T), &FirstOf<T>);
    std::vector<T*> found;
    if (lookup.count == 0) return found;
    if (lookup.count == 1) {
      found.push_back(static_cast<T*>(lookup.first));
      return found;
    }
    found.reserve(lookup.count);
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
    }
    return found;
  }
  // On this object or its ancestors, nearest first.
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
      if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  // First match in hierarchy order (this object first); inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitHierarchy(includeInactive, [&](const SceneObject& o) {
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> found;
    VisitHierarchy(includeInactive, [&](const SceneObject& o) {
      for (T* t : o.GetComponents<T>()) found.push_back(t);
      return true;
    });
    return found;
  }

  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  const std::vector<std::unique_ptr<SceneObject>>& Children() const { return children_; }
  SceneObject* Parent() const { return parent_; }
  bool DestroyRequested() const { return destroyRequested_; }

  // Depth first in child order, this object first; the visitor returns false to stop.
  template <class F>
  bool VisitHierarchy(bool includeInactive, F&& visit) const {
    if (!includeInactive && !activeInHierarchy_) return true;
    if (!visit(*this)) return false;
    for (const auto& child : children_) {
      if (!child->VisitHierarchy(includeInactive, visit)) return false;
    }
    return true;
  }

  OperationList Operations() const override;

 private:
  friend class Engine;
  friend class Transform;
  friend class Scene;

  template <class T>
  static auto CloneFunction() -> std::unique_ptr<Component> (*)(const Component&) {
    if constexpr (std::is_copy_constructible_v<T>) {
      return [](const Component& c) -> std::unique_ptr<Component> {
        return std::make_unique<T>(static_cast<const T&>(c));
      };
    } else {
      return nullptr;
    }
  }
  // Which per-frame callbacks T overrides. An override the check cannot see (declared protected in T)
  // counts as one, so the answer errs towards calling.
  template <class T>
  static constexpr std::uint8_t CallbackMask() {
    if constexpr (!std::is_base_of_v<Script, T>) {
      return 0;
    } else {
      std::uint8_t mask = 0;
      if constexpr (requires { &T::OnFrame; }) {
        if constexpr (!std::is_same_v<decltype(&T::OnFrame), void (Script::*)()>) mask |= Script::kFrameBit;
      } else {
        mask |= Script::kFrameBit;
      }
      if constexpr (requires { &T::OnLateFrame; }) {
        if constexpr (!std::is_same_v<decltype(&T::OnLateFrame), void (Script::*)()>)
          mask |= Script::kLateFrameBit;
      } else {
        mask |= Script::kLateFrameBit;
      }
      if constexpr (requires { &T::OnGui; }) {
        if constexpr (!std::is_same_v<decltype(&T::OnGui), void (Script::*)()>) mask |= Script::kGuiBit;
      } else {
        mask |= Script::kGuiBit;
      }
      return mask;
    }
  }
  // What a look-up of one type found: the first match (as that type) and how many there are.
  struct Lookup {
    const std::type_info* type;
    void* first;
    std::size_t count;
  };
  template <class T>
  static Lookup FirstOf(const std::vector<std::unique_ptr<Component>>& components) {
    Lookup lookup{&typeid(T), nullptr, 0};
    for (const auto& c : components) {
      if (auto* t = dynamic_cast<T*>(c.get())) {
        if (lookup.count++ == 0) lookup.first = const_cast<void*>(static_cast<const void*>(t));
      }
    }
    return lookup;
  }
  const Lookup& LookUp(const std::type_info& type,
                       Lookup (*find)(const std::vector<std::unique_ptr<Component>>&)) const {
    for (const Lookup& lookup : lookups_) {
      if (lookup.type == &type) return lookup;
    }
    return lookups_.emplace_back(find(components_));
  }
  // The components changed: every kept look-up is made again when next asked.
  void ComponentsChanged() { lookups_.clear(); }

  Component* Attach(std::unique_ptr<Component> component,
                    std::unique_ptr<Component> (*clone)(const Component&), std::uint8_t callbacks,
                    VisitFieldsFn fields);
  void SetActiveOperation(bool active) { SetActive(active); }

  Engine* engine_;
  Scene* scene_ = nullptr;
  SceneObject* parent_ = nullptr;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  mutable std::vector<Lookup> lookups_;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyRequested_ = false;
  // Disabled as part of a destruction pass: no callback may enable it again.
  bool dying_ = false;
};

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

}  // namespace engine
