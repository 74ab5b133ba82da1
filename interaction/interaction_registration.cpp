#include "interaction/interaction_registration.h"

#include "interaction/model_audio_controller.h"
#include "interaction/model_particle_controller.h"
#include "platform/assets/component_registry.h"

void RegisterInteractionTypes(assets::ComponentRegistry& registry) {
  registry.Register<modelParticleController>("modelParticleController",
                                             [](modelParticleController& c, assets::FieldReader& read) {
                                               read("init", c.init);
                                               read("rotate", c.rotate);
                                               read("click", c.click);
                                             });
  registry.Register<ModelAudioController>(
      "ModelAudioController",
      [](ModelAudioController& c, assets::FieldReader& read) { read("clips", c.clips); });
}
