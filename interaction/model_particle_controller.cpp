/*
 * Gathers the particle systems under three holder objects once, at creation, and replays one group
 * by name. A press noticed in OnFrame goes out to PlayTapEffects, which comes back to playParticle
 * with "click".
 */
#include "interaction/model_particle_controller.h"

#include "interaction/tap_effects.h"
#include "platform/engine/engine.h"

namespace {
std::vector<engine::Ref<media::ParticleSystem>> Collect(const engine::Ref<engine::SceneObject>& holder) {
  std::vector<engine::Ref<media::ParticleSystem>> found;
  // A holder that is not set gives an empty list, so its effect plays nothing.
  if (holder) {
    for (media::ParticleSystem* p : holder->GetComponentsInChildren<media::ParticleSystem>(false))
      found.emplace_back(p);
  }
  return found;
}
}  // namespace

void modelParticleController::OnCreated() {
  initParticles = Collect(init);
  rotateParticles = Collect(rotate);
  clickParticles = Collect(click);
}

void modelParticleController::playParticle(const std::string& name) {
  const std::vector<engine::Ref<media::ParticleSystem>>* effect = nullptr;
  if (name == "init") effect = &initParticles;
  if (name == "rotate") effect = &rotateParticles;
  if (name == "click") effect = &clickParticles;
  if (!effect) return;
  for (const auto& particle : *effect) {
    if (!particle) continue;
    particle->Stop(true);
    particle->Play(true);
  }
}

void modelParticleController::OnFrame() {
  const engine::Input& input = GetEngine().GetInput();
  // The mouse button and a lone new touch are joined in one condition, so a frame that shows both
  // still plays the effects once.
  const bool pressed = input.GetMouseButtonDown(0) ||
                       (input.TouchCount() == 1 && input.GetTouch(0).phase == engine::TouchPhase::Began);
  if (pressed) PlayTapEffects(Owner());
}

engine::OperationList modelParticleController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("playParticle", &modelParticleController::playParticle)};
  return kOperations;
}
