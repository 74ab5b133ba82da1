/*
 * Keeps each transform's local position, rotation and scale as the source of truth and derives
 * world values from them on demand. Setters write local values and mark this transform and
 * everything below it stale; the world matrix, rotation and scale are rebuilt from the top of the
 * chain down when next read. World setters convert through the parent into local values first. The
 * hierarchy itself lives in the scene objects' child lists or the scene's root list, so the
 * reparenting and sibling methods edit those lists and tell the engine.
 */
#include "platform/engine/transform.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"

namespace engine {

namespace {
// The list that owns the object: its parent's children, or the scene's roots when it has no
// parent. The const is cast away so that callers can reorder the owning pointers in place.
std::vector<std::unique_ptr<SceneObject>>& SiblingsOf(SceneObject& object) {
  if (object.Parent())
    return const_cast<std::vector<std::unique_ptr<SceneObject>>&>(object.Parent()->Children());
  if (!object.GetScene()) throw std::logic_error("'" + object.Name() + "' has no siblings outside a scene");
  return const_cast<std::vector<std::unique_ptr<SceneObject>>&>(object.GetScene()->Roots());
}
}  // namespace

Transform* Transform::Parent() const {
  SceneObject* parent = Owner().Parent();
  return parent ? &parent->GetTransform() : nullptr;
}

void Transform::MarkWorldChanged() {
  // Stopping here relies on UpdateWorld refreshing every ancestor before it clears a flag: a fresh
  // transform never sits below a stale one. Repeated setter calls between two reads therefore walk
  // the subtree only once.
  if (worldStale_) return;
  worldStale_ = true;
  for (const auto& child : Owner().Children()) child->GetTransform().MarkWorldChanged();
}

// Const because it only fills the mutable cache. The recursion climbs to the nearest fresh
// ancestor, then computes downward, so the whole chain above is fresh when this transform's flag
// is cleared.
void Transform::UpdateWorld() const {
  const Matrix4 local = TrsMatrix(localPosition_, localRotation_, localScale_);
  if (const Transform* parent = Parent()) {
    if (parent->worldStale_) parent->UpdateWorld();
    world_ = parent->world_ * local;
    // Rotation and scale are multiplied along the chain separately rather than extracted from the
    // matrix, where scale and rotation are mixed.
    worldRotation_ = parent->worldRotation_ * localRotation_;
    worldScale_ = parent->worldScale_ * localScale_;
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
  }
  worldStale_ = false;
}

const Matrix4& Transform::LocalToWorldMatrix() const {
  if (worldStale_) UpdateWorld();
  return world_;
}

Matrix4 Transform::WorldToLocalMatrix() const {
  return glm::inverse(LocalToWorldMatrix());
}

Vector3 Transform::Position() const {
  const Transform* parent = Parent();
  // Goes through the parent's matrix only, so reading a position doesn't rebuild this transform's
  // own cached values.
  return parent ? Vector3(parent->LocalToWorldMatrix() * Vector4(localPosition_, 1)) : localPosition_;
}

void Transform::SetPosition(Vector3 world) {
  const Transform* parent = Parent();
  localPosition_ = parent ? Vector3(parent->WorldToLocalMatrix() * Vector4(world, 1)) : world;
  MarkWorldChanged();
}

Quaternion Transform::Rotation() const {
  if (worldStale_) UpdateWorld();
  return worldRotation_;
}

void Transform::SetRotation(Quaternion world) {
  const Transform* parent = Parent();
  // Solves world = parent * local for the local rotation. Normalizing keeps rounding errors from
  // building up over repeated turns.
  localRotation_ = glm::normalize(parent ? glm::inverse(parent->Rotation()) * world : world);
  MarkWorldChanged();
}

Vector3 Transform::LossyScale() const {
  if (worldStale_) UpdateWorld();
  return worldScale_;
}

void Transform::SetPositionAndRotation(Vector3 position, Quaternion rotation) {
  SetPosition(position);
  SetRotation(rotation);
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  return Vector3(LocalToWorldMatrix() * Vector4(local, 1));
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  return Vector3(WorldToLocalMatrix() * Vector4(world, 1));
}

void Transform::Translate(Vector3 delta, Space space) {
  // TransformDirection rotates without scaling, so a Self delta is a world-space distance along
  // this transform's own axes, whatever its scale.
  SetPosition(Position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 eulerDegrees, Space space) {
  const Quaternion turn = EulerToQuaternion(eulerDegrees);
  if (space == Space::Self) {
    // Multiplying on the right turns about the transform's own axes; the World case multiplies on
    // the left, which turns about the world axes.
    SetLocalRotation(localRotation_ * turn);
  } else {
    SetRotation(turn * Rotation());
  }
}

void Transform::Rotate(Vector3 axis, float degrees, Space space) {
  const Quaternion turn = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  if (space == Space::Self) {
    SetLocalRotation(localRotation_ * turn);
  } else {
    SetRotation(turn * Rotation());
  }
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
  const Vector3 forward = worldTarget - Position();
  // A target at practically the same position gives no direction, so the rotation is left
  // unchanged.
  if (glm::length(forward) < 1e-6f) return;
  // glm's look-at builds a right-handed view; in our left-handed world +Z is forward, so build the basis.
  const Vector3 f = glm::normalize(forward);
  Vector3 r = glm::cross(worldUp, f);
  // The cross product vanishes when the view direction is parallel to worldUp, as when looking
  // straight up with the default up vector. The forward axis then stands in as the reference for
  // finding a right vector.
  if (glm::length(r) < 1e-6f) r = glm::cross(kForward, f);
  r = glm::normalize(r);
  // Already unit length, because f and r are perpendicular unit vectors.
  const Vector3 u = glm::cross(f, r);
  glm::mat3 basis(r, u, f);
  SetRotation(glm::quat_cast(basis));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  SceneObject& self = Owner();
  // Returns before the tree lock is checked, so setting the current parent again is allowed at any
  // time and does not change the sibling order.
  if (parent == Parent()) return;
  GetEngine().CheckTreeUnlocked("SetParent", self);
  // Refusing descendants keeps the hierarchy free of cycles, which would make the walks up through
  // Parent() endless.
  if (parent && (parent == this || parent->IsChildOf(*this))) {
    throw std::logic_error("SetParent: '" + parent->Owner().Name() + "' is '" + self.Name() +
                           "' or one of its descendants");
  }
  // Read before detaching, while the old parent still contributes to the world values.
  const Vector3 worldPosition = Position();
  const Quaternion worldRotation = Rotation();
  const Vector3 worldScale = LossyScale();

  Engine& engine = GetEngine();
  // The holder now owns the object; it must be handed to a new parent or a scene below, or the
  // object would be destroyed with it.
  std::unique_ptr<SceneObject> holder = engine.DetachFromOwner(self);
  if (parent) {
    SceneObject& newParent = parent->Owner();
    holder->parent_ = &newParent;
    engine.SetSceneRecursive(*holder, newParent.scene_);
    newParent.children_.push_back(std::move(holder));
    engine.HierarchyChanged();
  } else {
    Scene* scene = self.scene_ ? self.scene_ : nullptr;
    if (scene) {
      engine.AttachRoot(std::move(holder), *scene);
    } else {
      // A template's part that leaves its parent has no home: it joins the active scene.
      engine.AttachRoot(std::move(holder), engine.ActiveScene());
    }
  }
  if (worldPositionStays) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    // The local scale is the world scale divided by the new parent's: world 6 under a parent of 2
    // gives 3. An axis where the parent's scale is 0 gets 0 instead of a division by zero.
    const Vector3 parentScale = parent ? parent->LossyScale() : Vector3(1);
    localScale_ = Vector3(parentScale.x != 0 ? worldScale.x / parentScale.x : 0,
                          parentScale.y != 0 ? worldScale.y / parentScale.y : 0,
                          parentScale.z != 0 ? worldScale.z / parentScale.z : 0);
  }
  // Needed even when the local values were kept, since the same local values under another parent
  // mean different world values.
  MarkWorldChanged();
  engine.RefreshActivation(self);
}

int Transform::ChildCount() const {
  return static_cast<int>(Owner().Children().size());
}

Transform& Transform::GetChild(int index) const {
  const auto& children = Owner().Children();
  if (index < 0 || index >= static_cast<int>(children.size())) {
    throw std::out_of_range("GetChild: index " + std::to_string(index) + " is out of range for '" +
                            Owner().Name() + "' with " + std::to_string(children.size()) + " children");
  }
  return children[static_cast<std::size_t>(index)]->GetTransform();
}

Transform* Transform::Find(std::string_view nameOrPath) const {
  const Transform* current = this;
  std::size_t start = 0;
  while (current) {
    const std::size_t slash = nameOrPath.find('/', start);
    const std::string_view part =
        nameOrPath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // The first child with a matching name is taken and there is no backtracking: for "Arm/Hand",
    // a second child called "Arm" is not tried when the first has no "Hand".
    const Transform* next = nullptr;
    for (const auto& child : current->Owner().Children()) {
      if (child->Name() == part) {
        next = &child->GetTransform();
        break;
      }
    }
    if (slash == std::string_view::npos) return const_cast<Transform*>(next);
    current = next;
    start = slash + 1;
  }
  return nullptr;
}

int Transform::SiblingIndex() const {
  auto& siblings = SiblingsOf(Owner());
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == &Owner()) return static_cast<int>(i);
  }
  return -1;
}

void Transform::SetSiblingIndex(int index) {
  auto& siblings = SiblingsOf(Owner());
  const int current = SiblingIndex();
  if (current < 0) return;
  const int last = static_cast<int>(siblings.size()) - 1;
  // The index refers to the list after the move. With A, B, C, D, moving A to 2 leaves B, C, D
  // after the erase and gives B, C, A, D.
  const int target = std::clamp(index, 0, last);
  auto holder = std::move(siblings[static_cast<std::size_t>(current)]);
  siblings.erase(siblings.begin() + current);
  siblings.insert(siblings.begin() + target, std::move(holder));
  GetEngine().HierarchyChanged();
}

void Transform::SetAsLastSibling() {
  SetSiblingIndex(std::numeric_limits<int>::max());
}

// A transform counts as a child of itself, because the walk starts at this.
bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->Parent()) {
    if (t == &ancestor) return true;
  }
  return false;
}

Transform& Transform::Root() const {
  const Transform* t = this;
  while (t->Parent()) t = t->Parent();
  return const_cast<Transform&>(*t);
}

}  // namespace engine
