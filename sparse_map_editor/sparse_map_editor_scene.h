#pragma once
// The sparse spatial map editor's scene, built in code.

#include <string_view>

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace SpatialMap_SparseSpatialMap {

inline constexpr std::string_view kSceneName = "SpatialMap_SparseSpatialMap";
// The scene the main view's "Back" button loads.
inline constexpr std::string_view kLauncherScene = "AllSamplesLauncher";

void BuildScene(engine::Engine& engine, engine::Scene& scene);
// Appends the editor's scene, named kSceneName, to the build list.
void AddSparseMapEditorScenes(engine::Engine& engine);

}  // namespace SpatialMap_SparseSpatialMap
