/*
 * Builds a scene object around its transform, attaches further components and tears them down
 * again. Both ways of adding a component end in Attach, which sets the owner and the type's helper
 * functions before the engine hears of a script. Whenever the component list changes, the kept
 * look-ups are dropped.
 */
#include "platform/engine/scene_object.h"

#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "platform/engine/transform.h"

namespace engine {

SceneObject::SceneObject(Engine& engine, std::string name) : engine_(&engine) {
  SetName(std::move(name));
  // Added directly because Attach refuses transforms. Being first in the list, it is the last
  // component destroyed.
  auto transform = std::make_unique<Transform>();
  transform->owner_ = this;
  transform_ = transform.get();
  components_.push_back(std::move(transform));
}

SceneObject::~SceneObject() {
  // Children go while this object's components still exist.
  children_.clear();
  // Later components may refer to earlier ones while they go, so they leave in reverse order.
  while (!components_.empty()) {
    // Taken off the list and out of the look-ups before it is destroyed, so a look-up made from
    // its destructor cannot return it.
    std::unique_ptr<Component> last = std::move(components_.back());
    components_.pop_back();
    ComponentsChanged();
    last.reset();
  }
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  engine_->RefreshActivation(*this);
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component,
                                     std::unique_ptr<Component> (*clone)(const Component&),
                                     VisitFieldsFn fields) {
  // The concrete type is unknown here, so the script is listed for all per-frame callbacks.
  return Attach(std::move(component), clone, Script::kAllBits, fields);
}

Component* SceneObject::Attach(std::unique_ptr<Component> component,
                               std::unique_ptr<Component> (*clone)(const Component&), std::uint8_t callbacks,
                               VisitFieldsFn fields) {
  // Checked before anything is changed, so a throw leaves the object as it was.
  if (dynamic_cast<Transform*>(component.get())) {
    throw std::logic_error("AddComponent: '" + Name() + "' already has its transform");
  }
  engine_->CheckTreeUnlocked("AddComponent", *this);
  component->owner_ = this;
  component->clone_ = clone;
  component->visitFields_ = fields;
  Component* added = component.get();
  components_.push_back(std::move(component));
  ComponentsChanged();
  engine_->HierarchyChanged();
  if (auto* script = added->AsScript()) {
    // Set before registering, since the engine lists a script by these bits.
    script->callbacks_ = callbacks;
    engine_->RegisterScript(*script);
    engine_->RefreshScript(*script);
  }
  return added;
}

OperationList SceneObject::Operations() const {
  static const Operation kOperations[] = {MakeOperation("SetActive", &SceneObject::SetActiveOperation)};
  return kOperations;
}

void Component::VisitAllReferences(ReferenceVisitor& visitor) {
  if (visitFields_ != nullptr) visitFields_(*this, visitor);
}

Transform& Component::GetTransform() const {
  return owner_->GetTransform();
}
Engine& Component::GetEngine() const {
  return owner_->GetEngine();
}

}  // namespace engine
