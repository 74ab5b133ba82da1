#pragma once
// What the host chose for the module's scenes, read by the scene builders when a scene loads.

#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

namespace armod {

struct SceneOptions final : engine::EngineService {
  explicit SceneOptions(engine::Engine&) {}
  // The log overlay in the AR scene; it writes a file into the app data folder on every start.
  bool debugOverlay = false;
};

}  // namespace armod
