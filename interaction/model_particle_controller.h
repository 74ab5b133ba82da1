#pragma once
// A model's three particle effects (start, turn, tap); every press on the screen plays the tap's effects
// on the model (interaction/tap_effects.h).

#include <string>
#include <vector>

#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/media/particle_system.h"

class modelParticleController : public engine::Script {
 public:
  engine::Ref<engine::SceneObject> init;
  engine::Ref<engine::SceneObject> rotate;
  engine::Ref<engine::SceneObject> click;
  std::vector<engine::Ref<media::ParticleSystem>> initParticles;
  std::vector<engine::Ref<media::ParticleSystem>> rotateParticles;
  std::vector<engine::Ref<media::ParticleSystem>> clickParticles;

  // "init", "rotate" or "click": stops and replays that effect; any other name does nothing.
  void playParticle(const std::string& name);

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("init", init);
    v("rotate", rotate);
    v("click", click);
    v("initParticles", engine::State(initParticles));
    v("rotateParticles", engine::State(rotateParticles));
    v("clickParticles", engine::State(clickParticles));
  }

 protected:
  void OnCreated() override;
  void OnFrame() override;
};
