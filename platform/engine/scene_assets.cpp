#include "platform/engine/scene_assets.h"

namespace engine {

SceneAssets::~SceneAssets() {
  // What was taken later may point at what was taken before it (a template at its material).
  while (!kept_.empty()) kept_.pop_back();
}

}  // namespace engine
