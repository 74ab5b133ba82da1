#pragma once
// A static that belongs to an engine, reset when that engine shuts down. It answers for the engine whose
// frame runs on the calling thread; between frames (test code, a host call) it answers for the engine that
// set it first. Two kinds:
// - OneEngine (the default): the first engine to set it owns it; another engine sees an empty value and
//   gets one warning in its log, so a second engine in the process never works on the first one's objects.
// - EachEngine: every engine that sets it keeps a value of its own, so two engines in one process each work
//   on their own objects and either may go first.

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"

namespace engine {

enum class EngineStaticKind { OneEngine, EachEngine };

template <class T>
class EngineStatic {
 public:
  explicit EngineStatic(std::string name, EngineStaticKind kind = EngineStaticKind::OneEngine)
      : name_(std::move(name)), kind_(kind) {}
  EngineStatic(const EngineStatic&) = delete;
  EngineStatic& operator=(const EngineStatic&) = delete;

  // The value for the engine whose frame is running, or the first engine's between frames.
  T Get() {
    Engine* running = Engine::Running();
    if (!running) {
      std::lock_guard lock(mutex_);
      return entries_.empty() ? T{} : entries_.front().value;
    }
    return Get(*running);
  }

  // The value as `engine` sees it: its own, or empty.
  T Get(Engine& engine) {
    std::unique_lock lock(mutex_);
    if (const Entry* entry = Find(engine)) return entry->value;
    if (entries_.empty() || kind_ == EngineStaticKind::EachEngine) return T{};
    lock.unlock();
    WarnOnce(engine);
    return T{};
  }

  // Stores `value` for `engine`. Of one kind, refused with a warning and false while another engine owns
  // it. The first set by an engine ties the reset to its shutdown; later sets add nothing to the engine.
  bool Set(Engine& engine, T value) {
    std::unique_lock lock(mutex_);
    if (Entry* entry = Find(engine)) {
      entry->value = std::move(value);
      return true;
    }
    if (kind_ == EngineStaticKind::OneEngine && !entries_.empty()) {
      lock.unlock();
      WarnOnce(engine);
      return false;
    }
    entries_.push_back({&engine, std::move(value)});
    if (!IsWarned(engine)) engine.OnShutdown([this, &engine] { Release(engine); });
    return true;
  }

  // The engine that set it first of those still running, if any.
  Engine* OwnerEngine() {
    std::lock_guard lock(mutex_);
    return entries_.empty() ? nullptr : entries_.front().engine;
  }

 private:
  struct Entry {
    Engine* engine;
    T value;
  };

  Entry* Find(const Engine& engine) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.engine == &engine; });
    return it == entries_.end() ? nullptr : &*it;
  }
  bool IsWarned(const Engine& engine) const {
    return std::find(warned_.begin(), warned_.end(), &engine) != warned_.end();
  }

  // Only the shutting-down engine's value goes; the others keep theirs.
  void Release(Engine& engine) {
    // Declared before the lock, so the value is dropped after it is released.
    std::vector<Entry> gone;
    std::lock_guard lock(mutex_);
    std::erase(warned_, &engine);
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.engine == &engine; });
    if (it == entries_.end()) return;
    gone.push_back(std::move(*it));
    entries_.erase(it);
  }

  void WarnOnce(Engine& engine) {
    {
      std::lock_guard lock(mutex_);
      if (IsWarned(engine)) return;
      warned_.push_back(&engine);
    }
    engine.OnShutdown([this, &engine] { Release(engine); });
    engine.GetLog().Warning(name_ + " belongs to another engine in this process; this engine sees none");
  }

  const std::string name_;
  const EngineStaticKind kind_;
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<Engine*> warned_;
};

}  // namespace engine
