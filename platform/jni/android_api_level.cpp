/*
 * Chooses between the level reported by the attached Java VM and the engine's own platform
 * setting.
 */
#include "platform/jni/android_api_level.h"

#include "platform/engine/engine.h"
#include "platform/jni/java_class.h"
#include "platform/jni/java_vm_service.h"

namespace jni {

int AndroidApiLevel(engine::Engine& engine) {
  engine::PlatformInfo& platform = engine.Platform();
  if (platform.Platform() != engine::RuntimePlatform::Android) return 0;
  const JavaVmService* service = engine.FindService<JavaVmService>();
  if (!service || !service->HasVm()) return platform.OsApiLevel();
  const int level = ReadStaticInt(engine, kBuildVersionClass, kSdkIntField);
  // Reached only after a successful read, because ReadStaticInt throws on failure.
  platform.SetOsApiLevel(level);
  return level;
}

}  // namespace jni
