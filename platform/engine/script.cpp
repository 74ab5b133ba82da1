/*
 * Passes a script's enabled flag and its frame tasks on to the engine and its task scheduler.
 * Starting or stopping tasks needs an owner, whereas the flag can be set before the script is
 * attached.
 */
#include "platform/engine/script.h"

#include <stdexcept>

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"

namespace engine {

Script::~Script() {
  // A script that was never attached has no engine to reach and nothing registered there.
  if (!HasOwner()) return;
  Engine& engine = GetEngine();
  engine.Tasks().StopAllOf(*this);
  engine.UnregisterScript(*this);
}

void Script::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Without an owner only the flag is stored; attaching the script refreshes it later.
  if (HasOwner()) GetEngine().RefreshScript(*this);
}

TaskHandle Script::StartTask(Task task) {
  if (!Owner().ActiveInHierarchy() || Owner().GetScene() == nullptr) {
    throw std::logic_error("StartTask: the object '" + Owner().Name() +
                           "' is inactive or outside every scene, so its frame task could not start");
  }
  return GetEngine().Tasks().Start(*this, std::move(task));
}

void Script::StopTask(const TaskHandle& task) {
  GetEngine().Tasks().Stop(task.State());
}

void Script::StopAllTasks() {
  GetEngine().Tasks().StopAllOf(*this);
}

}  // namespace engine
