#pragma once
// Per-engine holder of the Java VM the host attached; hands out the calling thread's JNI environment.

#include <jni.h>

#include <atomic>

#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

namespace jni {

// Reached by `engine.Service<jni::JavaVmService>()`. The VM belongs to the host: the service never creates
// or destroys it, and forgets it when the engine shuts down. Safe to use from any thread.
class JavaVmService : public engine::EngineService {
 public:
  explicit JavaVmService(engine::Engine& engine);

  // The host hands over its VM (on Android the one its JNI_OnLoad received); nullptr detaches it.
  void AttachVm(JavaVM* vm) { vm_.store(vm); }
  JavaVM* Vm() const { return vm_.load(); }
  bool HasVm() const { return Vm() != nullptr; }

  // The calling thread's environment. A thread the VM does not know yet is attached to it, and detached
  // again when the thread ends. Raises JavaError "no Java VM attached" when the host gave none.
  JNIEnv& Env() const;

  void OnShutdown() override { vm_.store(nullptr); }

 private:
  std::atomic<JavaVM*> vm_{nullptr};
};

}  // namespace jni
