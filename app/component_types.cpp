/*
 * Holds a constant table that pairs each subsystem folder with its registration function, and
 * walks it to fill a component registry. The engine overload fetches the engine's registry and
 * calls the other, so both register the same rows in the same order.
 */
#include "app/component_types.h"

#include "content/content_registration.h"
#include "interaction/interaction_registration.h"
#include "platform/ar/ar_registration.h"
#include "platform/assets/component_registry.h"
#include "platform/engine/engine.h"
#include "platform/graphics/graphics_registration.h"
#include "platform/media/media_registration.h"
#include "platform/physics/physics_registration.h"

namespace armod {

namespace {

constexpr TypeRegistration kTypeRegistrations[] = {
    {"platform/graphics", graphics::RegisterGraphicsTypes},
    {"platform/physics", physics::RegisterPhysicsTypes},
    {"platform/ar", ar::RegisterArTypes},
    {"platform/media", media::RegisterMediaTypes},
    {"content", RegisterContentTypes},
    {"interaction", RegisterInteractionTypes},
};

}  // namespace

// The span views a constexpr array with static storage, so it stays valid for the whole run.
std::span<const TypeRegistration> TypeRegistrations() {
  return kTypeRegistrations;
}

void RegisterComponentTypes(assets::ComponentRegistry& registry) {
  for (const TypeRegistration& row : kTypeRegistrations) row.registerTypes(registry);
}

void RegisterComponentTypes(engine::Engine& engine) {
  RegisterComponentTypes(engine.Service<assets::ComponentRegistry>());
}

}  // namespace armod
