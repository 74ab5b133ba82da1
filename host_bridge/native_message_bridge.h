#pragma once
// The one point through which the host and the module talk: takes the host's messages, switches between
// the AR scene and the closed scene, keeps the background flag, and passes every report of the scripts
// (HostReports, which they know instead of this class) to the call-out object of the running platform.

#include <memory>
#include <string>

#include "host_bridge/native_bridge_base.h"
#include "host_reports/host_events.h"
#include "host_reports/host_reports.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

class CameraRecordingSample;

class NativeMessageBridge : public engine::Script, public HostReports {
 public:
  engine::Ref<CameraRecordingSample> cameraRecording;
  std::unique_ptr<NativeBridgeBase> bridge;
  bool isNeedCallBack = false;
  // Background flag: while set, recognition reports and model changes are dropped.
  bool isHouTai = false;

  NativeMessageBridge() = default;
  NativeMessageBridge(const NativeMessageBridge&) = delete;

  // The live bridge of the engine whose frame is running, if one is registered and its object still exists.
  static NativeMessageBridge* Its() { return dynamic_cast<NativeMessageBridge*>(HostReports::Its()); }
  // The call-out object, made on first use.
  NativeBridgeBase& nativeBridge();
  // A new call-out object for the engine's platform: Android an AndroidBridge, iOS an IosBridge, every
  // other platform a TestBridge. The object must not outlive `engine`.
  static std::unique_ptr<NativeBridgeBase> GetBridge(engine::Engine& engine);

  // Host messages.
  void StartAR();
  void ReloadAllModels();
  void CloseAR();
  void ModelChanged(const std::string& name);
  void CameraRecording();
  void SaveToAlbom(const std::string& path);

  // Reports from inside the module.
  void UStart() override;
  void OnModelLoadFinish(const std::string& name, int errorCode) override;
  void ReSucces(const std::string& name, int isLocked) override;
  void ReLose() override;
  void OnClickModel(const std::string& name) override;

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("cameraRecording", cameraRecording);
  }

 protected:
  void OnCreated() override;

 private:
  // The report as an event, for a host that listens (HostEvents), before its call-out is made.
  void Tell(const HostEvent& event);
};
