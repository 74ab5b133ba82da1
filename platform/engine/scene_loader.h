#pragma once
// Loads a scene by its build-list name, for a button such as a demo's way back to the launcher.

#include <string>

#include "platform/engine/operation.h"
#include "platform/engine/script.h"

namespace engine {

class SceneLoader : public Script {
 public:
  // An unknown name fails as the engine's scene loading does, with a log line, and changes nothing.
  void LoadScene(const std::string& name);

  OperationList Operations() const override;
};

}  // namespace engine
