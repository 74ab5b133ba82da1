#pragma once
// The Android OS API level as the module sees it: read from the device when the host attached a Java VM,
// the engine's simulated level otherwise.

namespace engine {
class Engine;
}

namespace jni {

inline constexpr const char* kBuildVersionClass = "android.os.Build$VERSION";
inline constexpr const char* kSdkIntField = "SDK_INT";

// 0 when the engine's platform is not Android. With a VM attached, reads "SDK_INT" of
// "android.os.Build$VERSION" afresh on every call and stores it as the engine's level, so everything that
// asks the engine agrees; a failed read raises JavaError and leaves the engine's level as it was.
int AndroidApiLevel(engine::Engine& engine);

}  // namespace jni
