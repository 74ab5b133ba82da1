/*
 * The particle controller and the animator are both optional, and the host is told last, whether
 * or not the model has either.
 */
#include "interaction/tap_effects.h"

#include "host_reports/host_reports.h"
#include "interaction/model_particle_controller.h"
#include "platform/media/animator.h"

void PlayTapEffects(engine::SceneObject& model) {
  if (auto* particles = model.GetComponent<modelParticleController>()) particles->playParticle("click");
  if (auto* animator = model.GetComponent<media::Animator>()) animator->SetTrigger("next");
  if (HostReports* host = HostReports::Its()) host->OnClickModel(model.Name());
}
