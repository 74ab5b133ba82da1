#pragma once
// The image target demos' scenes, built in code.

namespace ar {
class ArSession;
}
namespace engine {
class Engine;
}

namespace target_demos {

inline constexpr const char* kCloudRecognitionScene = "ImageTracking_CloudRecognition";
inline constexpr const char* kTargetOnTheFlyScene = "ImageTracking_TargetOnTheFly";

// The session with "Main Camera", its image tracker, the camera picture's renderer with its render camera,
// "CameraPlane" and the log overlay, as every image target demo has it.
ar::ArSession& BuildImageTrackingSession(engine::Engine& engine);

// Appends the scenes to the build list.
void AddTargetDemoScenes(engine::Engine& engine);

}  // namespace target_demos
