#pragma once
// The tracking demos' seven scenes, built in code.

#include <functional>

namespace engine {
class Camera;
class Engine;
}  // namespace engine

namespace tracking_demos {

// The scene names, in build-list order.
inline constexpr const char* kSceneNames[] = {
    "MotionTracking",     "MotionTracking_ImageTarget", "SurfaceTracking",          "SurfaceTracking_ImageTarget",
    "MapBuilding_Sparse", "MapBuilding_Sparse_Dense",   "SpatialMap_Dense_BallGame"};
// The scene a demo's "Back" button loads.
inline constexpr const char* kLauncherScene = "AllSamplesLauncher";
// The name card's picture in the shipped data folder, and its width in metres.
inline constexpr const char* kNamecardPicture = "tracking_demos/namecard.png";
inline constexpr float kNamecardWidth = 0.09f;

// Runs at the end of each scene's build with the AR session's camera, for the parts that every demonstration
// carries and that live in other folders (the camera backdrop, the log overlay).
using SceneExtras = std::function<void(engine::Engine&, engine::Camera& sessionCamera)>;

// Appends the seven scenes to the build list.
void AddTrackingDemoScenes(engine::Engine& engine, SceneExtras extras = {});

}  // namespace tracking_demos
