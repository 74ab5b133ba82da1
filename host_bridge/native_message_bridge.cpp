#include "host_bridge/native_message_bridge.h"

#include "capture/camera_recording_sample.h"
#include "content/json_deserialize.h"
#include "host_bridge/android_bridge.h"
#include "host_bridge/ios_bridge.h"
#include "host_bridge/test_bridge.h"
#include "platform/engine/engine.h"

namespace {
constexpr int kArScene = 0;
constexpr int kClosedScene = 1;
}  // namespace

void NativeMessageBridge::OnCreated() {
  engine::Engine& engine = GetEngine();
  if (HostReports* live = HostReports::Its(engine); live && live != this) {
    engine.Destroy(Owner());
    return;
  }
  SetLive(engine, *this);
}

NativeBridgeBase& NativeMessageBridge::nativeBridge() {
  if (!bridge) bridge = GetBridge(GetEngine());
  return *bridge;
}

std::unique_ptr<NativeBridgeBase> NativeMessageBridge::GetBridge(engine::Engine& engine) {
  switch (engine.Platform().Platform()) {
    case engine::RuntimePlatform::Android:
      return std::make_unique<AndroidBridge>(engine);
    case engine::RuntimePlatform::IPhonePlayer:
      return std::make_unique<IosBridge>();
    default:
      return std::make_unique<TestBridge>(engine);
  }
}

void NativeMessageBridge::StartAR() {
  isHouTai = false;
  GetEngine().LoadScene(kArScene);
}

void NativeMessageBridge::ReloadAllModels() {
  StartAR();
}

void NativeMessageBridge::CloseAR() {
  isHouTai = true;
  GetEngine().LoadScene(kClosedScene);
}

void NativeMessageBridge::ModelChanged(const std::string& name) {
  if (isHouTai) return;
  engine::Engine& engine = GetEngine();
  // The name is a model's, never a path: only a shown target of exactly that name is removed. No target
  // is ever built for a name that is not a plain name, so there is nothing to look for then.
  if (JsonDeserialize::IsSafeModelName(name)) {
    if (engine::SceneObject* shown = engine.Find(JsonDeserialize::kTargetPrefix + name))
      engine.Destroy(*shown);
  }
  try {
    auto* loader = Owner().GetComponent<JsonDeserialize>();
    if (!loader) throw std::runtime_error("no content loader");
    loader->LoadConfigToModel(name);
  } catch (...) {
    // A model change that cannot reload is dropped without a word; the old target is already gone.
  }
}

void NativeMessageBridge::CameraRecording() {
  if (!cameraRecording)
    throw std::runtime_error("CameraRecording: no picture capture is wired to the bridge");
  // The host may open the path at once, so it is told only once the file is whole on disk; a snapshot
  // that could not be written is an error in the log and no report.
  const engine::Ref<NativeMessageBridge> self(this);
  cameraRecording->RecordingPictureToSave([self](const std::string& fileName, const std::string& error) {
    if (!error.empty()) throw std::runtime_error("=====CameraRecording: no snapshot was saved: " + error);
    // A bridge that went with its scene meanwhile hands the report to the live one.
    if (NativeMessageBridge* to = self ? self.Get() : Its()) to->SaveToAlbom(fileName);
  });
}

void NativeMessageBridge::SaveToAlbom(const std::string& path) {
  GetEngine().GetLog().Info("=====NativeMessageBridge.SaveToAlbom " + path);
  Tell({HostEvent::Kind::SnapshotSaved, path});
  nativeBridge().SaveToAlbom(path);
}

void NativeMessageBridge::UStart() {
  if (!isNeedCallBack) return;
  GetEngine().GetLog().Info("=====KavoStart");
  // A host that cannot be told (no Java VM, a call-out that throws) must not keep the models from
  // loading: the failure is logged once, the start counts as given, and later reports are tried anew.
  try {
    Tell({HostEvent::Kind::Started, {}});
    nativeBridge().KavoStart();
  } catch (const std::exception& e) {
    GetEngine().GetLog().Error(std::string("=====UStart: the host was not told of the start: ") + e.what());
  }
  Owner().AddComponent<JsonDeserialize>();
}

void NativeMessageBridge::OnModelLoadFinish(const std::string& name, int errorCode) {
  GetEngine().GetLog().Info("=====OnModelLoadFinish");
  Tell({HostEvent::Kind::ModelLoaded, name, errorCode});
  nativeBridge().OnModelLoadFinish(name, errorCode);
}

void NativeMessageBridge::ReSucces(const std::string& name, int isLocked) {
  if (isHouTai) return;
  GetEngine().GetLog().Info("=====RecognizeSuccess " + name);
  Tell({HostEvent::Kind::Recognized, name, 0, isLocked != 0});
  nativeBridge().RecognizeSuccess(name, isLocked);
}

void NativeMessageBridge::ReLose() {
  if (isHouTai) return;
  GetEngine().GetLog().Info("=====RecognizeLose");
  Tell({HostEvent::Kind::Lost, {}});
  nativeBridge().RecognizeLose();
}

void NativeMessageBridge::OnClickModel(const std::string& name) {
  Tell({HostEvent::Kind::ModelTapped, name});
  nativeBridge().OnClickModel(name);
}

void NativeMessageBridge::Tell(const HostEvent& event) {
  if (const auto* events = GetEngine().FindService<HostEvents>()) events->Raise(event);
}

engine::OperationList NativeMessageBridge::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("StartAR", &NativeMessageBridge::StartAR),
      engine::MakeOperation("ReloadAllModels", &NativeMessageBridge::ReloadAllModels),
      engine::MakeOperation("CloseAR", &NativeMessageBridge::CloseAR),
      engine::MakeOperation("ModelChanged", &NativeMessageBridge::ModelChanged),
      engine::MakeOperation("CameraRecording", &NativeMessageBridge::CameraRecording),
      engine::MakeOperation("SaveToAlbom", &NativeMessageBridge::SaveToAlbom),
  };
  return kOperations;
}
