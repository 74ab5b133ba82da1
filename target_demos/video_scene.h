#pragma once
// The scene "ImageTracking_Video": a video screen on each of two shipped pictures.

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace target_demos {

inline constexpr const char* kVideoScene = "ImageTracking_Video";
// The clip both screens play, relative to the shipped data folder.
inline constexpr const char* kVideoClip = "SampleVideos/sample.mp4";

void BuildVideoScene(engine::Engine& engine, engine::Scene& scene);

}  // namespace target_demos
