#pragma once
// Base of scene scripts: components with an enabled flag that the engine calls back through the frame.

#include <cstddef>
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/task.h"

namespace engine {

class Camera;

class Script : public Component {
 public:
  Script() = default;
  // A copy keeps the enabled flag and starts its own life: not created, not started, no tasks.
  Script(const Script& other) : Component(other), enabled_(other.enabled_), callbacks_(other.callbacks_) {}
  ~Script() override;

  Script* AsScript() final { return this; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, and its object is active in a live scene.
  bool IsActiveAndEnabled() const { return running_; }

  // Starts a frame task owned by this script and runs it at once up to its first wait.
  TaskHandle StartTask(Task task);
  void StopTask(const TaskHandle& task);
  void StopAllTasks();

 protected:
  virtual void OnCreated() {}
  virtual void OnEnabled() {}
  virtual void OnBeforeFirstFrame() {}
  virtual void OnFrame() {}
  virtual void OnLateFrame() {}
  // Only for scripts on a camera's object, after that camera rendered.
  virtual void OnAfterRender(Camera&) {}
  virtual void OnGui() {}
  virtual void OnDisabled() {}
  virtual void OnDestroyed() {}
  virtual void OnAppQuit() {}

 private:
  friend class Engine;
  friend class SceneObject;

  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool running_ = false;
  bool startQueued_ = false;
  // Running and started: the every-frame callbacks apply.
  bool updating_ = false;

  // The per-frame callbacks a script's type overrides; the engine only lists a script for those.
  enum CallbackBits : std::uint8_t { kFrameBit = 1, kLateFrameBit = 2, kGuiBit = 4, kAllBits = 7 };
  std::uint8_t callbacks_ = kAllBits;
  // Its place in each of the engine's script lists: all, every frame, late every frame, GUI.
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  std::size_t slots_[4] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot};
};

}  // namespace engine
