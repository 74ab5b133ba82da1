/*
 * Controls the main view's buttons and makes the Create button pulse while the map grid is empty.
 * OnEnabled resets the colours and starts Twinkle, which moves their saturation down and up each
 * frame until a cell appears, then restores them.
 */
#include "sparse_map_editor/main_view_controller.h"

#include <array>

#include "platform/engine/engine.h"
#include "sparse_map_editor/map_grid_controller.h"

namespace SpatialMap_SparseSpatialMap {

void MainViewController::EnableEdit(bool enable) {
  if (Edit) Edit->SetInteractable(enable);
}

void MainViewController::EnablePreview(bool enable) {
  if (Preview) Preview->SetInteractable(enable);
}

void MainViewController::OnEnabled() {
  // Ends a pulse from an earlier enabling, so two tasks do not write the same button's colours.
  StopAllTasks();
  if (Create) {
    ui::ColorBlock colors = Create->Colors();
    colors.normalColor = kCreateNormal;
    colors.highlightedColor = kCreateHighlighted;
    colors.pressedColor = kCreatePressed;
    // Must precede Twinkle, which takes its upper limit from the button: colours left from a
    // half-finished pulse would lower it.
    Create->SetColors(colors);
  }
  if (ClearPupup) ClearPupup->SetActive(false);
  StartTask(Twinkle(Create));
}

engine::Task MainViewController::Twinkle(engine::Ref<ui::Button> button) {
  const auto hasCells = [this] { return MapGrid && MapGrid->CellCount() > 0; };
  // The grid below this view fills its list when it is enabled, after this view: its cells are there by
  // the end of the frame, so a stored map never starts the pulse.
  co_await engine::EndOfFrame{};
  if (!button || hasCells()) co_return;
  const ui::ColorBlock start = button->Colors();
  const std::array<engine::Color, 3> startTints = {start.normalColor, start.highlightedColor,
                                                   start.pressedColor};
  std::array<engine::Vector3, 3> hsv{};
  for (std::size_t i = 0; i < hsv.size(); ++i) engine::RgbToHsv(startTints[i], hsv[i].x, hsv[i].y, hsv[i].z);
  // The y component is saturation, and the normal tint's starting value is the ceiling for all
  // three tints.
  const float upper = hsv[0].y;
  bool increasing = false;
  for (;;) {
    if (!button) co_return;
    if (hasCells()) {
      ui::ColorBlock restored = start;
      button->SetColors(restored);
      co_return;
    }
    const float step = GetEngine().Time().deltaTime * (increasing ? kPulseRate : -kPulseRate);
    for (auto& triple : hsv) triple.y += step;
    // Only the normal tint decides the turn, but all three are set to the limit. With saturations
    // 0.6 and 0.5, both become kPulseLowest at the first turn and stay equal from then on,
    // differing only in hue and value.
    if (hsv[0].y >= upper) {
      for (auto& triple : hsv) triple.y = upper;
      increasing = false;
    } else if (hsv[0].y < kPulseLowest) {
      for (auto& triple : hsv) triple.y = kPulseLowest;
      increasing = true;
    }
    ui::ColorBlock colors = start;
    colors.normalColor = engine::HsvToRgb(hsv[0].x, hsv[0].y, hsv[0].z);
    colors.highlightedColor = engine::HsvToRgb(hsv[1].x, hsv[1].y, hsv[1].z);
    colors.pressedColor = engine::HsvToRgb(hsv[2].x, hsv[2].y, hsv[2].z);
    button->SetColors(colors);
    co_await engine::NextFrame{};
  }
}

}  // namespace SpatialMap_SparseSpatialMap
