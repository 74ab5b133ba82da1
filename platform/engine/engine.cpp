/*
 * Runs the engine from construction to shutdown, with Step as the heart: one call carries a frame
 * through input, queued messages, scene loads, script callbacks, rendering and destruction in a
 * fixed order. Most changes are requested first and carried out later: destruction, scene loads,
 * host messages and posted actions wait in queues that Step drains at set points. Activation is
 * the exception, as RefreshActivation and RefreshScript call scripts at once. Since those
 * callbacks may change nearly anything, loops over objects work on snapshots of Ref handles and
 * check each before use, while a TreeLock refuses tree changes a pass could not bear.
 */
#include "platform/engine/engine.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/engine/camera.h"
#include "platform/engine/event.h"
#include "platform/engine/script.h"

namespace engine {

namespace {
// Kept per thread, so the value set by a RunningScope is seen on its own thread alone; elsewhere
// it stays null.
thread_local Engine* tRunning = nullptr;
}  // namespace

Engine* Engine::Running() {
  return tRunning;
}

// Scopes nest: the destructor opens one and then calls Shutdown, which opens another. Each
// restores what it found, so leaving the inner scope does not clear the outer one.
Engine::RunningScope::RunningScope(Engine* engine) : previous_(tRunning) {
  tRunning = engine;
}
Engine::RunningScope::~RunningScope() {
  tRunning = previous_;
}

// A nameless scene stands ready before any load, and its index -1 cannot clash with the build
// list, whose indices start at 0. The kept scene is held apart from scenes_, so CompleteSceneLoads
// can clear that list without touching it.
Engine::Engine() : mainThread_(std::this_thread::get_id()) {
  log_.SetMainThread(mainThread_);
  scenes_.push_back(std::make_unique<Scene>(-1, ""));
  kept_ = std::make_unique<Scene>(-1, "KeptAcrossLoads");
}

// Shutdown returns at once if it has already run, so calling it by hand beforehand is fine.
// Services are told in the reverse of the order they were added, so a later one can still use an
// earlier one.
Engine::~Engine() {
  RunningScope running(this);
  Shutdown();
  // No job runs beside the services' shutdown; jobs not yet started are dropped.
  workers_.Stop();
  // Services may hold objects of the engine; they go before the scenes that are already empty.
  for (auto it = madeServices_.rbegin(); it != madeServices_.rend(); ++it) (*it)->OnShutdown();
  // These run after every OnShutdown call but before the service containers are cleared.
  for (auto& action : shutdownActions_) Protected(action);
  services_.clear();
  serviceOrder_.clear();
  orderedServices_.clear();
  madeServices_.clear();
  joining_.clear();
}

void Engine::Shutdown() {
  // The flag is set before any callback runs, so a callback that calls Shutdown again returns
  // here, and a later Step does nothing.
  if (shutDown_) return;
  shutDown_ = true;
  RunningScope running(this);
  // No frame follows: what other threads wrote since the last one is handed over now.
  if (IsMainThread()) log_.DeliverOtherThreads();
  // ForEachUpdating passes over scripts whose updating_ is false, so a script that was never
  // started, or is disabled now, gets no OnAppQuit.
  ForEachUpdating(kAllScripts, [](Script& script) { script.OnAppQuit(); });
  // Destroy only queues the roots, so roots_ does not change under these loops; RunDestructionPass
  // below does the removal.
  for (const auto& scene : scenes_) {
    for (const auto& root : scene->roots_) Destroy(*root);
  }
  for (const auto& root : kept_->roots_) Destroy(*root);
  RunDestructionPass();
  platform_.SetPlaying(false);
}

void Engine::LogException(std::string_view message) noexcept {
  try {
    log_.Write(LogLevel::Error, message, message);
  } catch (...) {
    // Nothing sensible is left to do when the log itself fails.
  }
}

// ---------------------------------------------------------------- the tree lock

Engine::TreeLock::TreeLock(Engine& engine, const char* pass, bool reparentOnly)
    : engine_(engine), previous_(engine.lockedBy_), previousReparentOnly_(engine.reparentOnly_) {
  // The stricter lock of an enclosing pass holds.
  if (!previous_ || (previousReparentOnly_ && !reparentOnly)) {
    // Reached when no lock is held, or when a full lock starts inside a reparent-only one. In the
    // opposite case, such as RefreshActivation called from the destruction pass, the fields keep
    // "destroy" and its full lock.
    engine.lockedBy_ = pass;
    engine.reparentOnly_ = reparentOnly;
  }
}

// Restoring is right even when the constructor changed nothing, because the saved values then
// equal the current ones. Locks must end in the reverse order of their start, as scoped objects
// do.
Engine::TreeLock::~TreeLock() {
  engine_.lockedBy_ = previous_;
  engine_.reparentOnly_ = previousReparentOnly_;
}

// Under a reparent-only lock just the exact text "SetParent" is refused, so callers must pass that
// spelling. AttachCopy passes "Instantiate", which is therefore allowed during activation but
// throws during the destruction pass.
void Engine::CheckTreeUnlocked(std::string_view operation, const SceneObject& object) const {
  if (!lockedBy_ || (reparentOnly_ && operation != "SetParent")) return;
  throw std::logic_error(std::string(operation) + ": the object tree is locked during the " + lockedBy_ +
                         " pass ('" + object.Name() +
                         "'); do it from engine.Defer(...), which runs at the "
                         "start of the next frame");
}

// ---------------------------------------------------------------- objects

SceneObject& Engine::CreateObject(std::string name, Transform* parent) {
  auto object = std::make_unique<SceneObject>(*this, std::move(name));
  // The reference is taken before the pointer is moved away; it stays valid because moving a
  // unique_ptr does not move the object.
  SceneObject& ref = *object;
  if (!parent) {
    AttachRoot(std::move(object), ActiveScene());
    return ref;
  }
  // Placed under the parent at once. A new object is no part of the tree a pass walks, so it may be placed
  // while the tree is locked; it has no script to tell, and is active in its hierarchy as its parent is.
  SceneObject& owner = parent->Owner();
  object->parent_ = &owner;
  object->scene_ = owner.scene_;
  object->activeInHierarchy_ = owner.activeInHierarchy_;
  object->transform_->MarkWorldChanged();
  owner.children_.push_back(std::move(object));
  HierarchyChanged();
  return ref;
}

// The result belongs to the caller and is placed in no scene here. IsLive is false without a
// scene, so RefreshScript makes no callbacks on it until a copy is placed.
std::unique_ptr<SceneObject> Engine::CreateTemplate(std::string name) {
  return std::make_unique<SceneObject>(*this, std::move(name));
}

// Every object stores its own scene pointer, which IsLive and DetachFromOwner read directly, so a
// move has to update the whole subtree and not just its root.
void Engine::SetSceneRecursive(SceneObject& object, Scene* scene) {
  object.scene_ = scene;
  for (const auto& child : object.children_) SetSceneRecursive(*child, scene);
}

// Takes ownership but calls no script: a caller that adds something new must run RefreshActivation
// itself, as both Instantiate overloads do.
void Engine::AttachRoot(std::unique_ptr<SceneObject> object, Scene& scene) {
  object->parent_ = nullptr;
  object->transform_->MarkWorldChanged();
  SetSceneRecursive(*object, &scene);
  scene.roots_.push_back(std::move(object));
  HierarchyChanged();
}

// Hands ownership to the caller, so dropping the result deletes the object, which is how
// DestroyNow uses it. The scene pointer is left as it was; AttachRoot sets a new one.
std::unique_ptr<SceneObject> Engine::DetachFromOwner(SceneObject& object) {
  std::vector<std::unique_ptr<SceneObject>>* siblings = nullptr;
  if (object.parent_) {
    siblings = &object.parent_->children_;
  } else if (object.scene_) {
    siblings = &object.scene_->roots_;
  }
  if (!siblings)
    throw std::logic_error("'" + object.Name() + "' is a template root and has no owner to leave");
  auto it =
      std::find_if(siblings->begin(), siblings->end(), [&](const auto& p) { return p.get() == &object; });
  if (it == siblings->end())
    throw std::logic_error("'" + object.Name() + "' is not among its owner's objects");
  // Moved out first, so that erase removes an empty slot and not the object itself.
  std::unique_ptr<SceneObject> holder = std::move(*it);
  siblings->erase(it);
  HierarchyChanged();
  object.parent_ = nullptr;
  object.transform_->MarkWorldChanged();
  return holder;
}

// The component must have an owner, because Owner() dereferences the pointer unchecked. The index
// counts every component of the owner, the transform included.
std::size_t Engine::ComponentIndex(const Component& component) {
  const auto& components = component.Owner().Components();
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (components[i].get() == &component) return i;
  }
  throw std::logic_error("component is not attached to its owner");
}

namespace {

// Re-aims references that point into the original hierarchy at the matching part of the copy.
// What each object and component of the original became in the copy: pairs of them in the order copied,
// sorted once the copy is made (Seal), so lookups need no node of a hash table per pair.
class CopyRemap final : public ReferenceVisitor {
 public:
  // The original comes first in each pair and its counterpart in the copy second; lookups search
  // by the first.
  std::vector<std::pair<const Object*, const Object*>> pairs;

  // Must be called after the last pair is added and before the first Visit, since the binary
  // search there needs sorted pairs.
  void Seal() { std::sort(pairs.begin(), pairs.end()); }

  void Visit(RefBase& reference) override {
    const Object* original = reference.GetObject();
    if (original == nullptr) return;
    auto it = std::lower_bound(pairs.begin(), pairs.end(), original,
                               [](const auto& pair, const Object* key) { return pair.first < key; });
    // A target without a pair lies outside the copied hierarchy and is left alone, so the copy
    // shares it with the original. For example, a reference to a child is re-aimed at the child's
    // copy, while one to an object elsewhere in the scene stays.
    if (it != pairs.end() && it->first == original) reference.Reset(it->second);
  }
  // The targets of an event's persistent calls are references too, so a call aimed at a copied
  // component ends up on the copy.
  void Visit(EventBase& event) override {
    for (PersistentCall& call : event.PersistentCalls()) Visit(call.target);
  }
};

}  // namespace

// Works in three steps: copy the tree while noting pairs, re-aim references, then register
// scripts. Re-aiming must wait for the whole tree, because a component may refer to a sibling or
// child copied after it. The result has no parent or scene yet, and its activity in the hierarchy
// is left for RefreshActivation to work out.
std::unique_ptr<SceneObject> Engine::CloneHierarchy(const SceneObject& original) {
  CopyRemap remap;
  std::vector<Component*> copiedComponents;
  std::function<std::unique_ptr<SceneObject>(const SceneObject&)> copy = [&](const SceneObject& source) {
    auto target = std::make_unique<SceneObject>(*this, source.Name());
    target->activeSelf_ = source.activeSelf_;
    target->tag_ = source.tag_;
    target->layer_ = source.layer_;
    // The new object already has a transform of its own, so values are copied into it and the
    // component loop below skips the source's transform. The pair for it is still noted, or
    // references to the transform would keep pointing at the original.
    Transform& t = *target->transform_;
    const Transform& s = *source.transform_;
    t.localPosition_ = s.localPosition_;
    t.localRotation_ = s.localRotation_;
    t.localScale_ = s.localScale_;
    remap.pairs.emplace_back(&source, target.get());
    remap.pairs.emplace_back(source.transform_, target->transform_);
    target->components_.reserve(source.components_.size());
    target->children_.reserve(source.children_.size());
    for (const auto& component : source.components_) {
      if (component.get() == source.transform_) continue;
      if (!component->clone_) {
        const Component& uncopyable = *component;
        // Throwing here leaves nothing half done in the scene: the partial copy is owned by local
        // pointers that release it, and no script has been registered yet.
        throw std::logic_error("Instantiate: the component " + TypeName(typeid(uncopyable)) + " on '" +
                               source.Name() + "' cannot be copied");
      }
      std::unique_ptr<Component> clone = component->clone_(*component);
      // Component's copy constructor passes on only its Object base, so the owner, the clone
      // function and the field walker are set by hand. Without clone_ a copy could not itself be
      // copied.
      clone->owner_ = target.get();
      clone->clone_ = component->clone_;
      clone->visitFields_ = component->visitFields_;
      remap.pairs.emplace_back(component.get(), clone.get());
      copiedComponents.push_back(clone.get());
      target->components_.push_back(std::move(clone));
      target->ComponentsChanged();
    }
    for (const auto& child : source.children_) {
      auto childCopy = copy(*child);
      childCopy->parent_ = target.get();
      target->children_.push_back(std::move(childCopy));
    }
    return target;
  };
  std::unique_ptr<SceneObject> root = copy(original);
  remap.Seal();
  // Runs before registration, so no script enters the update lists while its references still
  // point into the original.
  for (Component* component : copiedComponents) component->VisitAllReferences(remap);
  for (Component* component : copiedComponents) {
    if (auto* script = component->AsScript()) RegisterScript(*script);
  }
  return root;
}

// The copy becomes a root in the active scene with the original's position and rotation. Scale is
// copied as a local value, so a scaled parent of the original does not carry over.
SceneObject& Engine::Instantiate(const SceneObject& original) {
  return Instantiate(original, original.GetTransform().Position(), original.GetTransform().Rotation());
}

// Returns the copy in place but not yet activated. The caller sets its pose and then calls
// RefreshActivation, so OnCreated and OnEnabled already see the final position.
SceneObject& Engine::AttachCopy(const SceneObject& original, Transform* parent) {
  CheckTreeUnlocked("Instantiate", original);
  std::unique_ptr<SceneObject> copy = CloneHierarchy(original);
  copy->SetName(original.Name() + "(Clone)");
  SceneObject& ref = *copy;
  if (!parent) {
    AttachRoot(std::move(copy), ActiveScene());
    return ref;
  }
  SceneObject& newParent = parent->Owner();
  copy->parent_ = &newParent;
  copy->transform_->MarkWorldChanged();
  SetSceneRecursive(*copy, newParent.scene_);
  newParent.children_.push_back(std::move(copy));
  HierarchyChanged();
  return ref;
}

SceneObject& Engine::Instantiate(const SceneObject& original, Vector3 position, Quaternion rotation) {
  SceneObject& copy = AttachCopy(original, nullptr);
  // The copy is a root here, so its local position and rotation are also those in the world.
  copy.GetTransform().SetLocalPosition(position);
  copy.GetTransform().SetLocalRotation(rotation);
  RefreshActivation(copy);
  return copy;
}

SceneObject& Engine::Instantiate(const SceneObject& original, Transform* parent, bool worldPositionStays) {
  SceneObject& copy = AttachCopy(original, parent);
  // Otherwise the copied local values stand and now count from the new parent: a local position of
  // (1, 0, 0) puts the copy one unit along the parent's x axis, wherever the original was.
  if (parent && worldPositionStays) {
    copy.GetTransform().SetPosition(original.GetTransform().Position());
    copy.GetTransform().SetRotation(original.GetTransform().Rotation());
  }
  RefreshActivation(copy);
  return copy;
}

void Engine::KeepAcrossLoads(SceneObject& object) {
  if (object.parent_) {
    log_.Warning("KeepAcrossLoads: '" + object.Name() + "' is not a root object and stays with its scene");
    return;
  }
  // A second call changes nothing, and the root keeps its place in the kept scene's order.
  if (object.scene_ == kept_.get()) return;
  std::unique_ptr<SceneObject> holder = DetachFromOwner(object);
  AttachRoot(std::move(holder), *kept_);
}

// A plain name is looked for at any depth, while a name with a slash is followed step by step from
// a root. Returns null when nothing matches.
SceneObject* Engine::Find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') == std::string_view::npos) {
    SceneObject* found = nullptr;
    ForEachRoot([&](const SceneObject& root) {
      // The callbacks return false once a match is found, so the walk can end and the first match
      // is kept.
      root.VisitHierarchy(false, [&](const SceneObject& o) {
        if (o.Name() == nameOrPath) found = const_cast<SceneObject*>(&o);
        return found == nullptr;
      });
      return found == nullptr;
    });
    return found;
  }
  std::string_view path = nameOrPath;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // For "/Ui/Panel/Button" the leading slash is already gone, so the root name is "Ui" and the
  // rest is "Panel/Button". Without a slash, substr takes the whole text.
  const std::size_t slash = path.find('/');
  const std::string_view rootName = path.substr(0, slash);
  SceneObject* current = nullptr;
  // Settles on the first active root of that name and does not go back: if the rest of the path is
  // missing below it, the result is null even when another root of the same name has it.
  ForEachRoot([&](const SceneObject& root) {
    if (root.ActiveInHierarchy() && root.Name() == rootName) current = const_cast<SceneObject*>(&root);
    return current == nullptr;
  });
  if (!current || slash == std::string_view::npos) return current;
  std::string_view rest = path.substr(slash + 1);
  // Takes one part per turn and picks the first active child with that name; a part without a
  // match makes current null and ends the loop. A trailing slash leaves the rest empty, so "Ui/"
  // gives the same object as "Ui".
  while (current && !rest.empty()) {
    const std::size_t next = rest.find('/');
    const std::string_view part = rest.substr(0, next);
    SceneObject* child = nullptr;
    for (const auto& c : current->children_) {
      if (c->ActiveInHierarchy() && c->Name() == part) {
        child = c.get();
        break;
      }
    }
    current = child;
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  return current;
}

// ---------------------------------------------------------------- activation and callbacks

bool Engine::IsLive(const SceneObject& object) const {
  // False for a template and for a scene still being built, which is what holds back the script
  // callbacks of both.
  return object.scene_ && !object.scene_->building_;
}

// Each script goes into the list of all scripts and into those its callback bits ask for, and
// slots_ remembers where. Register a script once only: a second call would overwrite the slots,
// and UnregisterScript could no longer clear the first entries.
void Engine::RegisterScript(Script& script) {
  auto add = [&](ListIndex list) {
    script.slots_[list] = lists_[list].items.size();
    lists_[list].items.push_back(&script);
  };
  add(kAllScripts);
  if (script.callbacks_ & Script::kFrameBit) add(kFrameScripts);
  if (script.callbacks_ & Script::kLateFrameBit) add(kLateFrameScripts);
  if (script.callbacks_ & Script::kGuiBit) add(kGuiScripts);
}

void Engine::UnregisterScript(Script& script) {
  for (std::size_t list = 0; list < kListCount; ++list) {
    const std::size_t slot = script.slots_[list];
    auto& items = lists_[list].items;
    if (slot != Script::kNoSlot && slot < items.size() && items[slot] == &script) {
      // The entry is emptied and not erased, because ForEachUpdating may be walking this list by
      // index and erasing would shift the slots of later scripts. RunDestructionPass closes the
      // gaps once there are enough.
      items[slot] = nullptr;
      ++lists_[list].dead;
    }
    script.slots_[list] = Script::kNoSlot;
  }
  std::erase(cameras_, static_cast<Camera*>(dynamic_cast<Camera*>(&script)));
}

template <class F>
void Engine::ForEachUpdating(ListIndex list, F&& call) {
  // By index: scripts added meanwhile may grow the list, and they wait for the next frame anyway.
  auto& items = lists_[list].items;
  const std::size_t count = items.size();
  for (std::size_t i = 0; i < count; ++i) {
    Script* script = items[i];
    // Checked just before each call, so a script disabled or unregistered by one called earlier in
    // this walk is skipped.
    if (script && script->updating_) Protected([&] { call(*script); });
  }
}

// Brings a subtree in line with its active flags and calls the scripts affected. Only SetParent is
// locked out, so callbacks may still create and copy objects. Handles are collected first because
// callbacks may change the tree.
void Engine::RefreshActivation(SceneObject& root) {
  TreeLock lock(*this, "activation", true);
  std::vector<Ref<SceneObject>> objects;
  root.VisitHierarchy(true, [&](const SceneObject& o) {
    objects.emplace_back(const_cast<SceneObject*>(&o));
    return true;
  });
  for (const auto& ref : objects) {
    SceneObject* object = ref.Get();
    if (!object) continue;
    // Reads the parent's result from this same loop, so it relies on the walk listing parents
    // before their children. If a parent has just gone inactive, a child with activeSelf_ true
    // becomes inactive too.
    const bool parentActive = object->parent_ ? object->parent_->activeInHierarchy_ : true;
    const bool active = object->activeSelf_ && parentActive && !object->dying_;
    const bool was = object->activeInHierarchy_;
    object->activeInHierarchy_ = active;
    std::vector<Ref<Script>> scripts;
    for (const auto& c : object->components_) {
      if (auto* s = c->AsScript()) scripts.emplace_back(s);
    }
    for (const auto& s : scripts) {
      if (Script* script = s.Get()) {
        // Tasks stop only when the object itself goes inactive, and before OnDisabled is called; a
        // script merely switched off through enabled_ does not come this way.
        if (was && !active) tasks_.StopAllOf(*script);
        RefreshScript(*script);
      }
    }
  }
}

// Moves one script to the state its object and flags call for: OnCreated once, then OnEnabled or
// OnDisabled when its running state changes. Calling it with nothing changed has no effect.
void Engine::RefreshScript(Script& script) {
  SceneObject& owner = script.Owner();
  // A lambda and not a stored value, because it is asked again after OnCreated, which may have
  // deactivated the object.
  auto objectActive = [&] { return IsLive(owner) && owner.activeInHierarchy_ && !script.dying_; };
  if (!script.created_ && objectActive()) {
    // Set before the call, so a nested refresh from inside OnCreated does not call it a second
    // time.
    script.created_ = true;
    Protected([&] { script.OnCreated(); });
  }
  const bool run = objectActive() && script.enabled_ && script.created_;
  if (run == script.running_) return;
  // Changed before the callbacks for the same reason: a nested refresh compares against the new
  // state and does not repeat the switch.
  script.running_ = run;
  auto* camera = dynamic_cast<Camera*>(&script);
  if (run) {
    // The queued flag keeps a script that is disabled and enabled again before its first frame
    // from being queued twice.
    if (!script.started_ && !script.startQueued_) {
      script.startQueued_ = true;
      startQueue_.emplace_back(&script);
    }
    // A script not yet started gets no per-frame calls until RunBeforeFirstFrame sets updating_.
    // One that had started before resumes them as soon as it is enabled.
    script.updating_ = script.started_;
    if (camera) cameras_.push_back(camera);
    Protected([&] { script.OnEnabled(); });
  } else {
    script.updating_ = false;
    if (camera) std::erase(cameras_, camera);
    Protected([&] { script.OnDisabled(); });
  }
}

// cameras_ is in the order of enabling, so among several with the tag the one enabled earliest
// wins; disabling and enabling a camera moves it to the end. Null when none fits.
Camera* Engine::MainCamera() const {
  for (Camera* camera : cameras_) {
    if (camera->Owner().CompareTag(Camera::kMainCameraTag)) return camera;
  }
  return nullptr;
}

// ---------------------------------------------------------------- destruction

void Engine::Destroy(SceneObject& object) {
  // Repeated requests are dropped. The object stays active and usable until the destruction pass,
  // normally at the end of the frame.
  if (object.destroyRequested_) return;
  object.destroyRequested_ = true;
  destroyQueue_.emplace_back(&object);
}

void Engine::Destroy(Component& component) {
  // An object holds a direct pointer to its transform, which code here dereferences without a
  // check, so it can only go together with the object.
  if (dynamic_cast<Transform*>(&component)) {
    log_.Error("Destroy: the transform of '" + component.Owner().Name() +
               "' cannot be removed; destroy its object instead");
    return;
  }
  if (component.destroyRequested_) return;
  component.destroyRequested_ = true;
  destroyQueue_.emplace_back(&component);
}

// Null is ignored. The real type decides which overload takes the request, and any other kind of
// object is logged and left alone.
void Engine::Destroy(Object* object) {
  if (!object) return;
  if (auto* o = dynamic_cast<SceneObject*>(object)) {
    Destroy(*o);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    Destroy(*c);
  } else {
    log_.Error("Destroy: " + TypeName(typeid(*object)) + " '" + object->Name() +
               "' is not a scene object or component; release it with its owner");
  }
}

void Engine::DisableForDestruction(Object& object) {
  if (auto* o = dynamic_cast<SceneObject*>(&object)) {
    // The whole subtree is marked before the first callback, so an OnDisabled that tries to
    // activate a child cannot bring it back: RefreshActivation never makes a dying object active.
    o->VisitHierarchy(true, [](const SceneObject& x) {
      const_cast<SceneObject&>(x).dying_ = true;
      return true;
    });
    RefreshActivation(*o);
  } else if (auto* c = dynamic_cast<Component*>(&object)) {
    c->dying_ = true;
    if (auto* s = c->AsScript()) {
      tasks_.StopAllOf(*s);
      RefreshScript(*s);
    }
  }
}

void Engine::RunDestructionPass() {
  TreeLock lock(*this, "destroy", false);
  // OnDestroyed callbacks may ask for more destruction, which forms a new batch, so the pass ends
  // only when the queue stays empty.
  while (!destroyQueue_.empty()) {
    std::vector<Ref<Object>> batch = std::move(destroyQueue_);
    destroyQueue_.clear();
    // Every object of the batch is disabled before any is destroyed; requests made meanwhile join in.
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // The batch is walked by index because requests made while disabling are appended to it,
      // which may move its storage.
      if (Object* object = batch[i].GetObject()) DisableForDestruction(*object);
      if (!destroyQueue_.empty()) {
        for (auto& extra : destroyQueue_) batch.push_back(std::move(extra));
        destroyQueue_.clear();
      }
    }
    for (const auto& ref : batch) {
      // The handle may be empty by now: if a parent and its child are both in the batch,
      // destroying the parent has already destroyed the child.
      Object* object = ref.GetObject();
      if (!object) continue;
      if (auto* o = dynamic_cast<SceneObject*>(object)) {
        DestroyNow(*o);
      } else if (auto* c = dynamic_cast<Component*>(object)) {
        DestroyComponentNow(*c);
      }
    }
  }
  for (std::size_t list = 0; list < kListCount; ++list) {
    ScriptList& l = lists_[list];
    // Closes gaps only when more than 64 entries are dead and they make up over half the list.
    // With 65 dead of 100 it runs (130 > 100); with 90 dead of 200 it does not (180 < 200).
    // Erasing shifts entries, so every slot is written anew.
    if (l.dead > 64 && l.dead * 2 > l.items.size()) {
      std::erase(l.items, nullptr);
      for (std::size_t i = 0; i < l.items.size(); ++i) l.items[i]->slots_[list] = i;
      l.dead = 0;
    }
  }
}

void Engine::DestroyNow(SceneObject& object) {
  // Children go before their parents.
  std::vector<Ref<SceneObject>> children;
  // Copied to handles because each child takes itself out of children_ as it is destroyed.
  for (const auto& child : object.children_) children.emplace_back(child.get());
  for (const auto& child : children) {
    if (SceneObject* c = child.Get()) DestroyNow(*c);
  }
  std::vector<Ref<Script>> scripts;
  for (const auto& c : object.components_) {
    if (auto* s = c->AsScript()) scripts.emplace_back(s);
  }
  for (const auto& s : scripts) {
    Script* script = s.Get();
    if (!script) continue;
    tasks_.StopAllOf(*script);
    // OnDestroyed pairs with OnCreated: a script whose object was never active gets neither.
    if (script->created_) Protected([&] { script->OnDestroyed(); });
  }
  // Takes over ownership, so the object is deleted when the function returns, after its callbacks
  // have run on an object still in the tree.
  std::unique_ptr<SceneObject> holder;
  if (object.parent_ || object.scene_) holder = DetachFromOwner(object);
  // Anything added to it by the callbacks above goes with it.
}

void Engine::DestroyComponentNow(Component& component) {
  SceneObject& owner = component.Owner();
  if (auto* script = component.AsScript()) {
    tasks_.StopAllOf(*script);
    if (script->created_) Protected([&] { script->OnDestroyed(); });
  }
  // Searched for after OnDestroyed and not before, since the callback may have changed the
  // component list.
  auto it = std::find_if(owner.components_.begin(), owner.components_.end(),
                         [&](const auto& p) { return p.get() == &component; });
  if (it == owner.components_.end()) return;
  // Keeps the component alive until the function returns, so its destructor runs when the owner's
  // list no longer contains it.
  std::unique_ptr<Component> holder = std::move(*it);
  owner.components_.erase(it);
  owner.ComponentsChanged();
  HierarchyChanged();
}

// ---------------------------------------------------------------- scenes

int Engine::AddSceneToBuild(std::string name, SceneBuilder build) {
  // The build index is the position in this list, so the first scene added gets 0.
  buildList_.push_back({std::move(name), std::move(build)});
  return static_cast<int>(buildList_.size()) - 1;
}

// Only queues the load; the current scene stays until the next CompleteSceneLoads. The returned
// handle's done turns true once the new scene has been activated. A bad index is logged and gives
// null.
std::shared_ptr<SceneLoad> Engine::LoadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= SceneCountInBuild()) {
    log_.Error("LoadScene: no scene with build index " + std::to_string(buildIndex) +
               " in the build list of " + std::to_string(SceneCountInBuild()));
    return nullptr;
  }
  auto load = std::make_shared<SceneLoad>();
  load->buildIndex = buildIndex;
  loadRequests_.emplace_back(load, buildIndex);
  return load;
}

std::shared_ptr<SceneLoad> Engine::LoadScene(std::string_view name) {
  for (std::size_t i = 0; i < buildList_.size(); ++i) {
    // With duplicate names the one added first is loaded.
    if (buildList_[i].name == name) return LoadScene(static_cast<int>(i));
  }
  log_.Error("LoadScene: no scene named '" + std::string(name) + "' in the build list");
  return nullptr;
}

// The kept scene is not in scenes_ and so is not listed.
std::vector<Scene*> Engine::LoadedScenes() const {
  std::vector<Scene*> loaded;
  for (const auto& scene : scenes_) loaded.push_back(scene.get());
  return loaded;
}

void Engine::CompleteSceneLoads() {
  if (loadRequests_.empty()) return;
  // The queue is taken over first, so a load requested by a callback or builder during this loop
  // waits for the next frame.
  auto requests = std::move(loadRequests_);
  loadRequests_.clear();
  // Requests are carried out one after another, each replacing the scene before it: with two
  // queued, both are built and the second remains.
  for (auto& [load, index] : requests) {
    for (const auto& scene : scenes_) {
      for (const auto& root : scene->roots_) Destroy(*root);
    }
    // Must come before scenes_ is cleared, so scripts get OnDisabled and OnDestroyed while their
    // scene still exists. It also handles destruction requested earlier in the frame.
    RunDestructionPass();
    scenes_.clear();
    const SceneEntry& entry = buildList_[static_cast<std::size_t>(index)];
    scenes_.push_back(std::make_unique<Scene>(index, entry.name));
    Scene& scene = *scenes_.back();
    // While this is set IsLive is false, so no script is called before the whole scene stands and
    // each can find the others in OnCreated.
    scene.building_ = true;
    Protected([&] { entry.build(*this, scene); });
    scene.building_ = false;
    ++scenesBuilt_;
    ActivateBuiltScene(scene);
    load->done = true;
  }
}

void Engine::ActivateBuiltScene(Scene& scene) {
  // Handles, because activating one root may destroy or move another.
  std::vector<Ref<SceneObject>> roots;
  for (const auto& root : scene.roots_) roots.emplace_back(root.get());
  for (const auto& root : roots) {
    if (SceneObject* r = root.Get()) RefreshActivation(*r);
  }
}

Scene::~Scene() = default;

// ---------------------------------------------------------------- host messages

void Engine::SendMessage(std::string objectName, std::string operation, std::optional<std::string> argument) {
  // The lock covers only the queue, so other threads may send; the message is delivered on the
  // next Step.
  std::lock_guard lock(messageMutex_);
  hostMessages_.push_back({std::move(objectName), std::move(operation), std::move(argument)});
}

void Engine::PostToMainThread(std::function<void()> action, FlushPoint point) {
  // The main thread stamps the current frame, while other threads use -1 and so do not read the
  // frame counter. FlushMainThreadQueue compares this stamp for the points after the frame's
  // start.
  const std::int64_t frame = IsMainThread() ? time_.frameCount : -1;
  std::lock_guard lock(messageMutex_);
  mainThreadQueue_.push_back({point, frame, std::move(action)});
}

void Engine::AddService(EngineService* service, ServiceOrder order, const char* typeName) {
  madeServices_.push_back(service);
  // Inserting while serviceOrder_ is being walked would shift entries under the walk, so a service
  // added then waits in joining_ until JoinNewServices.
  if (servicesRunning_ > 0) {
    joining_.push_back({service, order, typeName});
  } else {
    InsertOrdered({service, order, typeName});
  }
}

void Engine::InsertOrdered(const OrderedService& entry) {
  // Equal orders are settled by type name, so the result does not hang on which service was made
  // first. The names are wrapped in string_view to compare their text and not their addresses.
  auto before = [](const OrderedService& a, const OrderedService& b) {
    if (a.order != b.order) return a.order < b.order;
    return std::string_view(a.typeName) < std::string_view(b.typeName);
  };
  orderedServices_.insert(std::upper_bound(orderedServices_.begin(), orderedServices_.end(), entry, before),
                          entry);
  serviceOrder_.clear();
  for (const OrderedService& s : orderedServices_) serviceOrder_.push_back(s.service);
}

void Engine::JoinNewServices() {
  std::vector<OrderedService> joining = std::move(joining_);
  joining_.clear();
  for (const OrderedService& s : joining) InsertOrdered(s);
}

void Engine::DeliverHostMessages() {
  std::vector<HostMessage> messages;
  {
    std::lock_guard lock(messageMutex_);
    // Swapped out under the lock and handled after it is released, so an operation may itself call
    // SendMessage without blocking; that message goes out next frame.
    messages.swap(hostMessages_);
  }
  for (const HostMessage& message : messages) {
    SceneObject* target = Find(message.objectName);
    // Find would accept a path, but a message must give a plain object name, so one with a slash
    // is reported as not found.
    if (!target || message.objectName.find('/') != std::string::npos) {
      log_.Warning("SendMessage: no active object named '" + message.objectName + "' for '" +
                   message.operation + "'");
      continue;
    }
    // A message sent without an argument passes an empty Value, which differs from one sent with
    // an empty string.
    const Value argument = message.argument ? Value(*message.argument) : Value();
    std::vector<Ref<Component>> receivers;
    for (const auto& c : target->components_) receivers.emplace_back(c.get());
    bool delivered = false;
    for (const auto& r : receivers) {
      Component* component = r.Get();
      if (!component) continue;
      // Every component is offered the operation, even after one has taken it; the warning below
      // appears only if none did.
      Protected([&] { delivered |= component->InvokeOperation(message.operation, argument); });
    }
    if (!delivered) {
      log_.Warning("SendMessage: nothing on '" + message.objectName + "' takes '" + message.operation + "'");
    }
  }
}

void Engine::FlushMainThreadQueue(FlushPoint point) {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(messageMutex_);
    std::vector<PostedAction> later;
    for (PostedAction& posted : mainThreadQueue_) {
      // Actions for the frame's start run at the next such flush. Those for another point wait for
      // a later frame if the main thread posted them: posted in frame 10, they fail 10 < 10 and
      // run in frame 11. From other threads -1 always passes.
      const bool ready =
          posted.point == point && (point == FlushPoint::FrameStart || posted.frame < time_.frameCount);
      if (ready) {
        due.push_back(std::move(posted.action));
      } else {
        later.push_back(std::move(posted));
      }
    }
    mainThreadQueue_.swap(later);
  }
  // Run without the lock and in the order posted, so an action may post another, which stays
  // queued for a later flush.
  for (auto& action : due) Protected(action);
}

// ---------------------------------------------------------------- the frame

bool Engine::WaitIdle(std::chrono::steady_clock::duration timeout) {
  // A fixed end time, shared by the workers, the services and every repeated pass, so the total
  // wait does not grow with their number.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A finished job of one service may have queued work on another, so passes repeat until one finds
  // every service idle from the start.
  for (;;) {
    bool waited = false;
    bool timedOut = false;
    auto note = [&](IdleWait result) {
      waited |= result == IdleWait::Waited;
      timedOut |= result == IdleWait::TimedOut;
      return !timedOut;
    };
    if (!note(workers_.WaitIdle(deadline))) return false;
    for (std::size_t i = 0; i < serviceOrder_.size(); ++i) {
      if (!note(serviceOrder_[i]->WaitIdle(deadline))) return false;
    }
    // If the first pass had to wait for a worker, a second follows; only a pass in which nobody
    // waited gives true.
    if (!waited) return true;
  }
}

void Engine::Step(float deltaSeconds) {
  if (shutDown_) return;
  RunningScope running(this);
  // Raised before anything else, so an action the main thread posted between two steps carries the
  // older number and is due in this frame.
  ++time_.frameCount;
  time_.deltaTime = deltaSeconds;
  time_.time += deltaSeconds;

  screen_.Apply();  // (0)
  input_.Sample();
  log_.DeliverOtherThreads();
  DeliverHostMessages();  // (1)
  FlushMainThreadQueue(FlushPoint::FrameStart);
  // Loads come before the first-frame calls, so scripts of a new scene get OnBeforeFirstFrame and
  // OnFrame in the same step.
  CompleteSceneLoads();                                            // (2)
  RunBeforeFirstFrame();                                           // (3)
  ForEachService([&](EngineService* s) { s->OnDeviceUpdate(); });  // (4)
  FlushMainThreadQueue(FlushPoint::DeviceUpdate);
  ForEachService([&](EngineService* s) { s->OnPhysicsStep(deltaSeconds); });
  ForEachService([&](EngineService* s) { s->OnPointerEvents(); });  // (5)
  RunEveryFrame();
  tasks_.ResumeFrameWaits();  // (6)
  RunLateFrame();             // (7)
  ForEachService([&](EngineService* s) { s->OnLateFrameDone(); });
  RenderCameras();  // (8)
  RunGui();         // (9)
  ForEachService([&](EngineService* s) { s->OnFrameDrawn(); });
  tasks_.ResumeEndOfFrame();  // (10)
  ForEachService([&](EngineService* s) { s->OnEndOfFrame(); });
  // Comes last, so whatever was marked for destruction during the frame still takes part in its
  // late frame, drawing and end-of-frame work.
  RunDestructionPass();  // (11)
}

void Engine::RunBeforeFirstFrame() {
  if (startQueue_.empty()) return;
  // Taken over first, so a script enabled by one of these callbacks waits for the next step. One
  // instantiated in OnFrame of frame 10 gets OnCreated and OnEnabled at once, but
  // OnBeforeFirstFrame and its first OnFrame in frame 11.
  std::vector<Ref<Script>> queue = std::move(startQueue_);
  startQueue_.clear();
  for (const auto& ref : queue) {
    Script* script = ref.Get();
    if (!script) continue;
    // Cleared before the checks, so that a script skipped because it is disabled can be queued
    // again by RefreshScript.
    script->startQueued_ = false;
    if (script->started_) continue;
    if (!script->running_) continue;  // queued again when it next runs
    script->started_ = true;
    script->updating_ = true;
    Protected([&] { script->OnBeforeFirstFrame(); });
  }
}

void Engine::RunEveryFrame() {
  ForEachUpdating(kFrameScripts, [](Script& script) { script.OnFrame(); });
}

void Engine::RunLateFrame() {
  ForEachUpdating(kLateFrameScripts, [](Script& script) { script.OnLateFrame(); });
}

void Engine::RenderCameras() {
  std::vector<Ref<Camera>> cameras;
  for (Camera* camera : cameras_) cameras.emplace_back(camera);
  // Lower depth is drawn first, and the stable sort keeps cameras of equal depth in the order they
  // were enabled.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Ref<Camera>& a, const Ref<Camera>& b) { return a->depth < b->depth; });
  for (const auto& ref : cameras) {
    Camera* camera = ref.Get();
    // Callbacks of a camera drawn earlier may have destroyed or disabled this one since the list
    // was made.
    if (!camera || !camera->running_) continue;
    ForEachService([&](EngineService* s) { s->OnRenderCamera(*camera); });
    std::vector<Ref<Script>> scripts;
    // Only scripts on the camera's own object get OnAfterRender, once the services have handled
    // that camera.
    for (const auto& c : camera->Owner().components_) {
      if (auto* s = c->AsScript()) scripts.emplace_back(s);
    }
    for (const auto& s : scripts) {
      Script* script = s.Get();
      if (script && script->running_) Protected([&] { script->OnAfterRender(*camera); });
    }
  }
}

void Engine::RunGui() {
  ForEachService([&](EngineService* s) { s->OnGuiPass(); });
  ForEachUpdating(kGuiScripts, [](Script& script) { script.OnGui(); });
}

}  // namespace engine
