/*
 * Enters both interaction components in the registry under the type names that templates refer to,
 * so these strings must stay unchanged.
 */
#include "interaction/interaction_registration.h"

#include "interaction/model_audio_controller.h"
#include "interaction/model_particle_controller.h"
#include "platform/assets/component_registry.h"

void RegisterInteractionTypes(assets::ComponentRegistry& registry) {
  registry.Register<modelParticleController>("modelParticleController");
  registry.Register<ModelAudioController>("ModelAudioController");
}
