#include "capture/camera_recording_sample.h"

#include <set>

#include "platform/assets/screen_capture.h"
#include "platform/engine/engine.h"

namespace {

// Names of the captures this engine has asked for, so that two in the same second do not share a file.
class CaptureNames final : public engine::EngineService {
 public:
  explicit CaptureNames(engine::Engine&) {}
  std::set<std::string> requested;
};

}  // namespace

std::string CameraRecordingSample::GetDirPath() const {
  engine::Engine& engine = GetEngine();
  switch (engine.Platform().Platform()) {
    case engine::RuntimePlatform::Android:
      return "/storage/emulated/0/DCIM";
    case engine::RuntimePlatform::WindowsEditor:
      return engine.ShippedDataFolder() + "/DCIM";
    default:
      return engine.AppDataFolder() + "/DCIM";
  }
}

void CameraRecordingSample::OnCreated() {
  streamingFilePath = GetDirPath();
  videoSavePath = streamingFilePath + "/video";
  pictureSavePath = streamingFilePath + "/picture";
  engine::FileService& files = GetEngine().Files();
  if (!files.DirectoryExists(videoSavePath)) files.CreateDirectory(videoSavePath);
  if (!files.DirectoryExists(pictureSavePath)) files.CreateDirectory(pictureSavePath);
}

std::string CameraRecordingSample::RecordingPictureToSave() {
  engine::Engine& engine = GetEngine();
  const std::string stamp = engine::LocalClock::Format(engine.Clock().NowLocal(), "yyyy-MM-dd-HH-mm-ss");
  std::string prefix;
  switch (engine.Platform().Platform()) {
    case engine::RuntimePlatform::Android:
      prefix = "/AR_RecordingTexture_" + stamp;
      break;
    case engine::RuntimePlatform::IPhonePlayer:
      prefix = "/DCIM/picture/AR_RecordingTexture_" + stamp;
      break;
    default:
      break;
  }
  auto& capture = engine.Service<assets::ScreenCapture>();
  std::string fileName;
  if (!prefix.empty()) {
    auto& names = engine.Service<CaptureNames>().requested;
    fileName = prefix + ".jpg";
    for (int n = 2; names.count(fileName) || engine.Files().Exists(capture.ResolvePath(fileName)); ++n) {
      fileName = prefix + "_" + std::to_string(n) + ".jpg";
    }
    names.insert(fileName);
  }
  capture.CaptureScreenshot(fileName);
  return fileName;
}

std::string CameraRecordingSample::StopRecording() {
  if (videoRecorder) videoRecorder->StopRecording();
  return "";
}
