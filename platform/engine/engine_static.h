#pragma once
// A static that belongs to one engine: the first engine to set it owns it until that engine shuts down,
// when the value is reset. It answers for the engine whose frame runs on the calling thread; between
// frames (test code, a host call) it answers for its owner. Another engine sees an empty value and gets
// one warning in its log, so a second engine in the process never works on the first one's objects.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"

namespace engine {

template <class T>
class EngineStatic {
 public:
  explicit EngineStatic(std::string name) : name_(std::move(name)) {}
  EngineStatic(const EngineStatic&) = delete;
  EngineStatic& operator=(const EngineStatic&) = delete;

  // The value for the engine whose frame is running, or the owner's between frames.
  T Get() {
    Engine* running = Engine::Running();
    if (!running) {
      std::lock_guard lock(mutex_);
      return value_;
    }
    return Get(*running);
  }

  // The value as `engine` sees it: empty unless `engine` owns it.
  T Get(Engine& engine) {
    std::unique_lock lock(mutex_);
    if (owner_ == &engine || !owner_) return value_;
    lock.unlock();
    WarnOnce(engine);
    return T{};
  }

  // Stores `value` for `engine`, which becomes the owner if there is none. Refused, with a warning and
  // false, while another engine owns it.
  bool Set(Engine& engine, T value) {
    std::unique_lock lock(mutex_);
    if (owner_ && owner_ != &engine) {
      lock.unlock();
      WarnOnce(engine);
      return false;
    }
    value_ = std::move(value);
    if (!owner_) {
      owner_ = &engine;
      engine.OnShutdown([this, &engine] { Release(engine); });
    }
    return true;
  }

  // The engine that owns the value, if any.
  Engine* OwnerEngine() {
    std::lock_guard lock(mutex_);
    return owner_;
  }

 private:
  void Release(Engine& engine) {
    std::lock_guard lock(mutex_);
    std::erase(warned_, &engine);
    if (owner_ != &engine) return;
    owner_ = nullptr;
    value_ = T{};
  }

  void WarnOnce(Engine& engine) {
    {
      std::lock_guard lock(mutex_);
      for (Engine* warned : warned_) {
        if (warned == &engine) return;
      }
      warned_.push_back(&engine);
    }
    engine.OnShutdown([this, &engine] { Release(engine); });
    engine.GetLog().Warning(name_ + " belongs to another engine in this process; this engine sees none");
  }

  const std::string name_;
  std::mutex mutex_;
  Engine* owner_ = nullptr;
  T value_{};
  std::vector<Engine*> warned_;
};

}  // namespace engine
