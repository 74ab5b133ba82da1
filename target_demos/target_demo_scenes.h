#pragma once
// The image target demos' scenes, built in code.

namespace engine {
class Engine;
}

namespace target_demos {

inline constexpr const char* kCloudRecognitionScene = "ImageTracking_CloudRecognition";
inline constexpr const char* kTargetOnTheFlyScene = "ImageTracking_TargetOnTheFly";

// Appends the scenes to the build list.
void AddTargetDemoScenes(engine::Engine& engine);

}  // namespace target_demos
