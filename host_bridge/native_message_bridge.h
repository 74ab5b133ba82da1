#pragma once
// The one point through which the host and the module talk: takes the host's messages, switches between
// the AR scene and the closed scene, keeps the background flag, and passes every report to the call-out
// object of the running platform.

#include <memory>
#include <string>

#include "host_bridge/native_bridge_base.h"
#include "platform/engine/engine_static.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

class CameraRecordingSample;

class NativeMessageBridge : public engine::Script {
 public:
  engine::Ref<CameraRecordingSample> cameraRecording;
  std::unique_ptr<NativeBridgeBase> bridge;
  bool isNeedCallBack = false;
  // Background flag: while set, recognition reports and model changes are dropped.
  bool isHouTai = false;

  NativeMessageBridge() = default;
  NativeMessageBridge(const NativeMessageBridge&) = delete;

  // The live bridge of the engine whose frame is running, if one is registered and its object still exists.
  static NativeMessageBridge* Its() { return its_.Get().Get(); }
  // The call-out object, made on first use.
  NativeBridgeBase& nativeBridge();
  static std::unique_ptr<NativeBridgeBase> GetBridge(engine::Engine& engine);

  // Host messages.
  void StartAR();
  void ReloadAllModels();
  void CloseAR();
  void ModelChanged(const std::string& name);
  void CameraRecording();
  void SaveToAlbom(const std::string& path);

  // Reports from inside the module.
  void UStart();
  void OnModelLoadFinish(const std::string& name, int errorCode);
  void ReSucces(const std::string& name, int isLocked);
  void ReLose();

  engine::OperationList Operations() const override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(cameraRecording); }

 protected:
  void OnCreated() override;

 private:
  // Each engine has its own live bridge, so two modules in one process both work.
  static inline engine::EngineStatic<engine::Ref<NativeMessageBridge>> its_{"NativeMessageBridge.Its",
                                                                            engine::EngineStaticKind::EachEngine};
};
