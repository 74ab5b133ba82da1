#include "platform/assets/component_registry.h"

namespace assets {

void RegisterBuiltinTypes(ComponentRegistry&, engine::Engine&) {}

}  // namespace assets
