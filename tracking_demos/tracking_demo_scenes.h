#pragma once
// The tracking demos' seven scenes, built in code.

namespace engine {
class Engine;
}

namespace tracking_demos {

// The scene names, in build-list order.
inline constexpr const char* kSceneNames[] = {"MotionTracking",           "MotionTracking_ImageTarget",
                                              "SurfaceTracking",          "SurfaceTracking_ImageTarget",
                                              "MapBuilding_Sparse",       "MapBuilding_Sparse_Dense",
                                              "SpatialMap_Dense_BallGame"};
// The scene a demo's "Back" button loads.
inline constexpr const char* kLauncherScene = "AllSamplesLauncher";
// The name card's picture in the shipped data folder, and its width in metres.
inline constexpr const char* kNamecardPicture = "tracking_demos/namecard.png";
inline constexpr float kNamecardWidth = 0.09f;

// Appends the seven scenes to the build list.
void AddTrackingDemoScenes(engine::Engine& engine);

}  // namespace tracking_demos
