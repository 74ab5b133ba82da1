#include "platform/assets/component_registry.h"

namespace assets {

// The types and loaders of the assets and physics modules; filled in as those types exist.
void ComponentRegistry::RegisterBuiltins(engine::Engine&) {}

}  // namespace assets
