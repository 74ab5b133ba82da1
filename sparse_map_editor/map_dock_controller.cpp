/*
 * Turns a tap outside the UI into a slide of the dock, run as a task that moves one step per
 * frame. OnFrame takes the direction from the open button's active state, and ShowAndHide replaces
 * the running task with the new one. Offsets of 0 mean the dock is in place, negative ones that it
 * is shifted away.
 */
#include "sparse_map_editor/map_dock_controller.h"

#include "platform/engine/engine.h"
#include "platform/ui/ui_service.h"

namespace SpatialMap_SparseSpatialMap {

engine::OperationList MapDockController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("ShowAndHide", &MapDockController::ShowAndHide)};
  return kOperations;
}

void MapDockController::OnCreated() {
  rectTransform = Owner().GetComponent<ui::RectTransform>();
}

void MapDockController::ShowAndHide(bool isShow) {
  // Both slides write the same offsets every frame, so a running one has to end before the next
  // starts. The new slide picks up from the offsets the old one left.
  StopAllTasks();
  StartTask(isShow ? Show() : Hide());
}

bool MapDockController::Tapped() const {
  engine::Engine& engine = GetEngine();
  const engine::RuntimePlatform platform = engine.Platform().Platform();
  const bool mouseDesktop = engine.Platform().IsEditor() ||
                            platform == engine::RuntimePlatform::WindowsPlayer ||
                            platform == engine::RuntimePlatform::OSXPlayer;
  ui::UiService& ui = engine.Service<ui::UiService>();
  engine::Input& input = engine.GetInput();
  if (mouseDesktop && input.GetMouseButtonDown(0) && !ui.IsPointerOverUI()) return true;
  // GetTouch(0) is read only once there is a touch; of several fingers, just the first counts.
  if (input.TouchCount() == 0) return false;
  const engine::Touch& touch = input.GetTouch(0);
  return touch.phase == engine::TouchPhase::Began && !ui.IsPointerOverUI(touch.fingerId);
}

void MapDockController::OnFrame() {
  if (!Tapped()) return;
  ShowAndHide(OpenButton && OpenButton->Owner().ActiveSelf());
}

void MapDockController::SetOffsets(float left, float right) {
  if (!rectTransform) return;
  rectTransform->offsetMin.x = left;
  rectTransform->offsetMax.x = right;
}

engine::Task MapDockController::Show() {
  if (!rectTransform) co_return;
  float left = rectTransform->offsetMin.x;
  float right = rectTransform->offsetMax.x;
  // Goes inactive before the slide, so a tap while the dock is still moving in is taken as a
  // request to hide it.
  if (OpenButton) OpenButton->Owner().SetActive(false);
  engine::Engine& engine = GetEngine();
  while (right < 0) {
    const float step = engine.Time().deltaTime * static_cast<float>(engine.GetScreen().Width());
    left += step;
    right += step;
    SetOffsets(left, right);
    // The last step usually overshoots: at right = -5 a step of 20 gives 15, which is pulled back
    // to 0 before the frame is shown.
    if (right > 0) {
      left = 0;
      right = 0;
      SetOffsets(left, right);
    }
    co_await engine::NextFrame{};
  }
}

engine::Task MapDockController::Hide() {
  if (!rectTransform) co_return;
  engine::Engine& engine = GetEngine();
  float left = rectTransform->offsetMin.x;
  float right = rectTransform->offsetMax.x;
  const float screenWidth = static_cast<float>(engine.GetScreen().Width());
  // The dock's own width plus 1% of the screen: a dock 300 wide on a screen of 1000 travels 310,
  // so no edge of it stays visible.
  const float distance = rectTransform->Size().x + 0.01f * screenWidth;
  while (right > -distance && left > -distance) {
    const float step = engine.Time().deltaTime * screenWidth;
    left -= step;
    right -= step;
    SetOffsets(left, right);
    if (right < -distance) {
      left = -distance;
      right = -distance;
      SetOffsets(left, right);
    }
    co_await engine::NextFrame{};
  }
  // Reached only when the slide has run to its end; a slide stopped halfway leaves the button
  // inactive, so the next tap hides again.
  if (OpenButton) OpenButton->Owner().SetActive(true);
}

}  // namespace SpatialMap_SparseSpatialMap
