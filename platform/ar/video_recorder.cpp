/*
 * Switches recording on and off; a repeated start keeps the running count.
 */
#include "platform/ar/video_recorder.h"

namespace ar {

void VideoRecorder::StartRecording() {
  if (recording_) return;
  recording_ = true;
  frames_ = 0;
}

void VideoRecorder::StopRecording() {
  recording_ = false;
}

}  // namespace ar
