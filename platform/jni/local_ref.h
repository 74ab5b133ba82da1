#pragma once
// Owns one JNI local reference and deletes it when it goes, so no path out of a call leaks a reference.

#include <jni.h>

#include <utility>

namespace jni {

template <class T = jobject>
class LocalRef {
 public:
  LocalRef() = default;
  LocalRef(JNIEnv& env, T ref) : env_(&env), ref_(ref) {}
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  LocalRef(LocalRef&& other) noexcept
      : env_(std::exchange(other.env_, nullptr)), ref_(std::exchange(other.ref_, nullptr)) {}
  LocalRef& operator=(LocalRef&& other) noexcept {
    if (this != &other) {
      Reset();
      env_ = std::exchange(other.env_, nullptr);
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }
  ~LocalRef() { Reset(); }

  T Get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

  void Reset() {
    if (env_ && ref_) env_->DeleteLocalRef(ref_);
    ref_ = nullptr;
  }

 private:
  JNIEnv* env_ = nullptr;
  T ref_ = nullptr;
};

}  // namespace jni
