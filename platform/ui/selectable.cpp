/*
 * Works out the state of a control and fades its target graphic to the matching colour. The state
 * is not stored but computed on demand from the interactable flag, the pointers holding the
 * control, and the UI service's hover and selection. Methods that change one of these inputs, or
 * the colours, finish with RefreshTint, which starts a fade only when the colour differs from the
 * one last shown or an instant change is asked for. The control is registered with the UI service
 * while it is enabled.
 */
#include "platform/ui/selectable.h"

#include "platform/engine/engine.h"
#include "platform/ui/ui_service.h"

namespace ui {
namespace {

engine::Color StateColor(const ColorBlock& colors, SelectionState state) {
  switch (state) {
    case SelectionState::Highlighted:
      return colors.highlightedColor;
    case SelectionState::Pressed:
      return colors.pressedColor;
    case SelectionState::Selected:
      return colors.selectedColor;
    case SelectionState::Disabled:
      return colors.disabledColor;
    case SelectionState::Normal:
      break;
  }
  return colors.normalColor;
}

engine::Color Scaled(engine::Color c, float factor) {
  return {c.r * factor, c.g * factor, c.b * factor, c.a * factor};
}

}  // namespace

void Selectable::SetInteractable(bool interactable) {
  if (interactable_ == interactable) return;
  interactable_ = interactable;
  // Presses held at this moment are dropped, so the control does not come back as pressed when it
  // is made interactable again.
  if (!interactable) pressedBy_.clear();
  RefreshTint(false);
}

void Selectable::SetColors(const ColorBlock& colors) {
  colors_ = colors;
  RefreshTint(false);
}

// The first match wins: disabled beats pressed, pressed beats hovered, and hovered beats selected.
// Without an owner or a UI service there is no hover or selection to ask for, which leaves Normal.
SelectionState Selectable::CurrentState() const {
  if (!interactable_) return SelectionState::Disabled;
  if (!pressedBy_.empty()) return SelectionState::Pressed;
  if (!HasOwner()) return SelectionState::Normal;
  const UiService* service = GetEngine().FindService<UiService>();
  if (service == nullptr) return SelectionState::Normal;
  if (service->IsHovered(*this)) return SelectionState::Highlighted;
  if (service->Selected() == this) return SelectionState::Selected;
  return SelectionState::Normal;
}

void Selectable::OnPointerDown(const PointerEventData& data) {
  if (!IsInteractable()) return;
  pressedBy_.insert(data.pointerId);
  RefreshTint(false);
}

void Selectable::OnPointerUp(const PointerEventData& data) {
  // The control stays pressed until its last pointer lifts: with ids 0 and 1 down, lifting 0
  // leaves 1 in the set.
  pressedBy_.erase(data.pointerId);
  RefreshTint(false);
}

void Selectable::RefreshTint(bool instant) {
  Graphic* graphic = targetGraphic.Get();
  // A target swapped for another must not keep the tint of the old one's state.
  if (graphic != tintedGraphic_.Get()) {
    tintedGraphic_ = graphic;
    tintShown_ = false;
  }
  if (graphic == nullptr) return;
  const engine::Color target = Scaled(StateColor(colors_, CurrentState()), colors_.colorMultiplier);
  // Restarting a fade towards the same colour every frame would keep it from ever arriving.
  if (tintShown_ && !instant && target == shownTint_) return;
  // The first tint on a graphic has no earlier state to fade from, so it is applied at once.
  const bool now = instant || !tintShown_ || !IsActiveAndEnabled();
  graphic->CrossFadeColor(target, now ? 0.0f : colors_.fadeDuration);
  shownTint_ = target;
  tintShown_ = true;
}

void Selectable::OnEnabled() {
  GetEngine().Service<UiService>().AddSelectable(*this);
  RefreshTint(true);
}

void Selectable::OnDisabled() {
  // Emptied before the refresh below, which could otherwise settle on the pressed colour.
  pressedBy_.clear();
  GetEngine().Service<UiService>().RemoveSelectable(*this);
  RefreshTint(true);
}

}  // namespace ui
