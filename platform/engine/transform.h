#pragma once
// Position, rotation and scale of a scene object, and its place in the hierarchy.

#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

enum class Space { Self, World };

class Transform final : public Component {
 public:
  Transform() = default;

  Vector3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    MarkWorldChanged();
  }
  Quaternion LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion q) {
    localRotation_ = glm::normalize(q);
    MarkWorldChanged();
  }
  Vector3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vector3 s) {
    localScale_ = s;
    MarkWorldChanged();
  }
  Vector3 LocalEulerAngles() const { return QuaternionToEuler(localRotation_); }
  void SetLocalEulerAngles(Vector3 degrees) {
    localRotation_ = EulerToQuaternion(degrees);
    MarkWorldChanged();
  }

  Vector3 Position() const;
  void SetPosition(Vector3 world);
  Quaternion Rotation() const;
  void SetRotation(Quaternion world);
  Vector3 EulerAngles() const { return QuaternionToEuler(Rotation()); }
  void SetEulerAngles(Vector3 degrees) { SetRotation(EulerToQuaternion(degrees)); }
  // World scale as the product of the scales up the hierarchy (exact without skewing rotations).
  Vector3 LossyScale() const;
  void SetPositionAndRotation(Vector3 position, Quaternion rotation);

  Vector3 Forward() const { return Rotation() * kForward; }
  Vector3 Up() const { return Rotation() * kUp; }
  Vector3 Right() const { return Rotation() * kRight; }

  // Kept from one change to the next: worked out again only after this transform or one above it changed.
  const Matrix4& LocalToWorldMatrix() const;
  Matrix4 WorldToLocalMatrix() const;
  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return glm::inverse(Rotation()) * world; }

  void Translate(Vector3 delta, Space space = Space::Self);
  void Rotate(Vector3 eulerDegrees, Space space = Space::Self);
  void Rotate(Vector3 axis, float degrees, Space space = Space::Self);
  void LookAt(Vector3 worldTarget, Vector3 worldUp = kUp);

  Transform* Parent() const;
  // With `worldPositionStays` the world position, rotation and scale are kept, else the local ones.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int ChildCount() const;
  // Out of range throws std::out_of_range.
  Transform& GetChild(int index) const;
  // A direct child by name, inactive children included; a name with "/" walks down the path.
  Transform* Find(std::string_view nameOrPath) const;
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  bool IsChildOf(const Transform& ancestor) const;
  Transform& Root() const;

 private:
  friend class Engine;
  // The world values of this transform and of everything below it are to be worked out again. A transform
  // whose world values are stale has stale ones below it too, so the walk stops there.
  void MarkWorldChanged();
  void UpdateWorld() const;

  Vector3 localPosition_{0, 0, 0};
  Quaternion localRotation_{1, 0, 0, 0};
  Vector3 localScale_{1, 1, 1};
  mutable Matrix4 world_{1.0f};
  mutable Quaternion worldRotation_{1, 0, 0, 0};
  mutable Vector3 worldScale_{1, 1, 1};
  mutable bool worldStale_ = true;
};

}  // namespace engine
