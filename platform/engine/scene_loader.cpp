#include "platform/engine/scene_loader.h"

#include <array>

#include "platform/engine/engine.h"

namespace engine {

void SceneLoader::LoadScene(const std::string& name) {
  GetEngine().LoadScene(name);
}

OperationList SceneLoader::Operations() const {
  static const std::array<Operation, 1> kOperations{MakeOperation("LoadScene", &SceneLoader::LoadScene)};
  return kOperations;
}

}  // namespace engine
