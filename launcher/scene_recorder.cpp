/*
 * Remembers the choice by object name, because a reloaded launcher has new button objects, and
 * looks that name up in the MainScene passed to each call. Marking multiplies the colour in place,
 * so one unmark must follow each mark to restore it: 1 becomes 0.5, then 1 again.
 */
#include "launcher/scene_recorder.h"

#include "launcher/main_scene.h"
#include "platform/engine/scene_object.h"

namespace AllSamplesLauncher {

namespace {

void Scale(ui::Button& button, float factor) {
  ui::Graphic* graphic = button.targetGraphic.Get();
  if (!graphic) return;
  engine::Color& c = graphic->color;
  c = {c.r * factor, c.g * factor, c.b * factor, c.a * factor};
}

}  // namespace

void SceneRecorder::Mark(ui::Button& button) {
  Scale(button, 0.5f);
}

void SceneRecorder::Unmark(ui::Button& button) {
  Scale(button, 2.0f);
}

ui::Button* SceneRecorder::FindChosen(MainScene& main) const {
  if (buttonName.empty()) return nullptr;
  ui::Button* found = nullptr;
  for (const auto& ref : main.Buttons) {
    if (ui::Button* button = ref.Get(); button && button->Owner().Name() == buttonName) found = button;
  }
  return found;
}

void SceneRecorder::Record(ui::Button& button, MainScene& main) {
  ui::Button* previous = FindChosen(main);
  // Without this return, a repeated click would take the colour through 1 and back for nothing.
  if (previous == &button) return;
  if (previous) Unmark(*previous);
  buttonName = button.Owner().Name();
  Mark(button);
}

void SceneRecorder::Recover(MainScene& main) {
  ui::Button* found = FindChosen(main);
  if (!found) return;
  // No unmark first: the reloaded button has not been dimmed yet.
  Mark(*found);
  found->Click();
}

}  // namespace AllSamplesLauncher
