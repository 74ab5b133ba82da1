#pragma once
// The launcher scene: five category buttons, a panel of scene buttons for each, and the log overlay.

#include <string_view>
#include <vector>

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace AllSamplesLauncher {

inline constexpr std::string_view kSceneName = "AllSamplesLauncher";

struct Category {
  std::string_view name;
  std::vector<std::string_view> scenes;
};

// In the order of the buttons: each category's panel "<name>Panel" holds a button for each of its scenes.
const std::vector<Category>& Categories();

void BuildScene(engine::Engine& engine, engine::Scene& scene);
// Appends the launcher scene, named kSceneName, to the build list.
void AddLauncherScenes(engine::Engine& engine);

}  // namespace AllSamplesLauncher
