#pragma once
// Non-owning handle to an engine object that reads as absent once the object is destroyed.

#include <cstddef>
#include <memory>
#include <type_traits>

#include "platform/engine/object.h"

namespace engine {

class RefBase {
 public:
  RefBase() = default;
  explicit RefBase(const Object* object) : life_(object ? object->Life() : nullptr) {}

  Object* GetObject() const { return life_ ? life_->object : nullptr; }
  // Re-aims the handle; used when a copied hierarchy remaps its references.
  void Reset(const Object* object) { life_ = object ? object->Life() : nullptr; }
  // True when the handle was once aimed at an object, alive or not.
  bool WasAssigned() const { return life_ != nullptr; }
  // Both handles were aimed at the same object, whether or not it is still alive.
  bool SameObject(const RefBase& other) const { return life_ && life_ == other.life_; }

 protected:
  std::shared_ptr<ObjectLife> life_;
};

template <class T>
class Ref : public RefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : RefBase(object) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& other) : RefBase(other.Get()) {}

  T* Get() const {
    // Handles are only ever aimed at a T or at the copy of one, so the cast is exact.
    return static_cast<T*>(GetObject());
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return GetObject() != nullptr; }

  template <class U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(GetObject()));
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.GetObject() == b.GetObject(); }
};

}  // namespace engine
