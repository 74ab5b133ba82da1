#pragma once
// Android call-outs: each report becomes a call of a static method of the host app's Java class, made on
// the calling thread through the Java VM the host attached to the engine.

#include <cstdint>
#include <string>

#include "host_bridge/native_bridge_base.h"

class AndroidBridge : public NativeBridgeBase {
 public:
  static constexpr const char* kJavaClass = "com.vopral.dunmesh.ConnectKavoToAndroid";
  // The host app's data folder on shared storage; the picture paths the module reports are relative to it.
  static constexpr const char* kAppFilesFolder = "/storage/emulated/0/Android/data/com.mivo.tandril/files";

  explicit AndroidBridge(engine::Engine& engine) : engine_(engine) {}

  // Each writes its log line, then opens the class, calls, and releases the class, also on failure; a
  // failure (no VM, no class or method, a Java exception) is raised to the caller as jni::JavaError.
  void SaveToAlbom(const std::string& path) override;
  void KavoStart() override;
  void RecognizeSuccess(const std::string& name, std::int32_t isLocked) override;
  void RecognizeLose() override;
  void OnClickModel(const std::string& name) override;
  void OnModelLoadFinish(const std::string& name, std::int32_t errorCode) override;

 private:
  engine::Engine& engine_;
};
