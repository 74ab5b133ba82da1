/*
 * Passes a scene name on to the engine and offers that call as an operation named "LoadScene".
 */
#include "platform/engine/scene_loader.h"

#include "platform/engine/engine.h"

namespace engine {

void SceneLoader::LoadScene(const std::string& name) {
  GetEngine().LoadScene(name);
}

OperationList SceneLoader::Operations() const {
  static const Operation kOperations[] = {MakeOperation("LoadScene", &SceneLoader::LoadScene)};
  return kOperations;
}

}  // namespace engine
