#pragma once
// Records what the screen shows while recording is on. Without an encoder on this platform it keeps the
// recording's state and the frames it covered.

#include <cstdint>

#include "platform/engine/script.h"

namespace ar {

class VideoRecorder : public engine::Script {
 public:
  void StartRecording();
  void StopRecording();
  bool IsRecording() const { return recording_; }
  std::int64_t RecordedFrames() const { return frames_; }

 protected:
  void OnFrame() override {
    if (recording_) ++frames_;
  }
  void OnDisabled() override { recording_ = false; }

 private:
  bool recording_ = false;
  std::int64_t frames_ = 0;
};

}  // namespace ar
