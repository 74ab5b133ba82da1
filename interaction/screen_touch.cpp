/*
 * A single touch that has just begun becomes a ray from the main camera, and the object it hits is
 * passed to PlayTapEffects.
 */
#include "interaction/screen_touch.h"

#include "interaction/tap_effects.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics_world.h"

void ScreenTouch::OnFrame() {
  engine::Engine& engine = GetEngine();
  const engine::Input& input = engine.GetInput();
  if (input.TouchCount() != 1 || input.GetTouch(0).phase != engine::TouchPhase::Began) return;
  engine::Camera* camera = engine.MainCamera();
  if (!camera) return;
  auto found = physics::Raycast(engine, camera->ScreenPointToRay(input.GetTouch(0).position));
  if (!found) return;
  // A miss has returned by now, so hit keeps the last successful ray-cast.
  hit = found;
  engine::SceneObject* object = found->object.Get();
  if (!object) return;
  engine.GetLog().Info("=====OnClickModelName\xEF\xBC\x9A" + object->Name());
  PlayTapEffects(*object);
}
