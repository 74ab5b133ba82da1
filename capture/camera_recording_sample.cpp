/*
 * Prepares video and picture folders when the script is created, then turns each snapshot request
 * into a timestamped file name and a screen capture. The platform decides both the folder root and
 * the name's prefix, and an empty prefix means no picture is named. The outcome reaches the caller
 * through the callback, while the returned name only says what was requested.
 */
#include "capture/camera_recording_sample.h"

#include "capture/taken_file_names.h"
#include "platform/engine/engine.h"
#include "platform/graphics/screen_capture.h"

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

std::string CameraRecordingSample::RecordingPictureToSave(Saved saved) {
  engine::Engine& engine = GetEngine();
  const std::string stamp = engine::LocalClock::Format(engine.Clock().NowLocal(), "yyyy-MM-dd-HH-mm-ss");
  std::string prefix;
  switch (engine.Platform().Platform()) {
    case engine::RuntimePlatform::Android:
      prefix = "/AR_RecordingTexture_" + stamp;
      break;
    // Relative to the app data folder, this is the picture folder OnCreated makes from
    // GetDirPath's default case, so the two must change together.
    case engine::RuntimePlatform::IPhonePlayer:
      prefix = "/DCIM/picture/AR_RecordingTexture_" + stamp;
      break;
    default:
      break;
  }
  auto& capture = engine.Service<graphics::ScreenCapture>();
  std::string fileName;
  if (!prefix.empty()) {
    // The stamp is only precise to a second, so a second picture taken at 2024-01-01-10-00-00
    // needs a different name from the first.
    fileName = engine.Service<TakenFileNames>().Take(prefix, ".jpg", [&](const std::string& name) {
      return engine.Files().Exists(capture.ResolvePath(name));
    });
  }
  if (fileName.empty()) {
    // Nothing is captured on this platform, by design: the empty name is the whole answer.
    capture.CaptureScreenshot(fileName);
    // Runs before this method returns, so a callback must not rely on the caller already having
    // the name.
    if (saved) saved(fileName, "");
  } else if (saved) {
    capture.CaptureScreenshot(
        fileName, [saved = std::move(saved), fileName](const std::string& error) { saved(fileName, error); });
  } else {
    capture.CaptureScreenshot(fileName);
  }
  return fileName;
}

std::string CameraRecordingSample::StopRecording() {
  if (videoRecorder) videoRecorder->StopRecording();
  return "";
}
