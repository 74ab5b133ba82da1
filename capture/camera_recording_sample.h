#pragma once
// Snapshots for the album: prepares the capture folders and asks for a capture of the whole screen
// when the host wants a picture.

#include <functional>
#include <string>

#include "platform/ar/video_recorder.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

class CameraRecordingSample : public engine::Script {
 public:
  engine::Ref<ar::VideoRecorder> videoRecorder;
  std::string streamingFilePath;
  std::string videoSavePath;
  std::string pictureSavePath;

  // The capture root folder of the running platform.
  std::string GetDirPath() const;
  // Told once how a snapshot ended: its name and an empty `error` once the file is whole on disk (or at
  // once with the empty name where nothing is captured), else the name and why nothing was written.
  using Saved = std::function<void(const std::string& fileName, const std::string& error)>;

  // Requests a screen capture and returns its name relative to the app data folder; empty on platforms
  // other than Android and iOS. The file is written at the end of the frame; `saved` is told then.
  std::string RecordingPictureToSave(Saved saved = {});
  // Stops a wired video recording; the module keeps no video path, so the result is empty.
  std::string StopRecording();

  template <class V>
  void Fields(V& v) {
    v("videoRecorder", videoRecorder);
  }

 protected:
  void OnCreated() override;
};
