/*
 * Lets an object load a scene by name through the engine, with LoadScene listed as an operation so
 * that it can be bound by name.
 */
#include "tracking_demos/scene_loader.h"

#include <array>

#include "platform/engine/engine.h"

namespace tracking_demos {

void SceneLoader::LoadScene(const std::string& name) {
  GetEngine().LoadScene(name);
}

engine::OperationList SceneLoader::Operations() const {
  static const std::array<engine::Operation, 1> kOperations{
      engine::MakeOperation("LoadScene", &SceneLoader::LoadScene)};
  return kOperations;
}

}  // namespace tracking_demos
