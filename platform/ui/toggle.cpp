/*
 * Holds an on/off value and enables the mark graphic to match it; a click goes through SetIsOn, so
 * it raises the same event as a change from code.
 */
#include "platform/ui/toggle.h"

namespace ui {

void Toggle::SetIsOn(bool isOn) {
  if (isOn_ == isOn) return;
  SetIsOnWithoutNotify(isOn);
  onValueChanged.Raise(isOn_);
}

void Toggle::SetIsOnWithoutNotify(bool isOn) {
  isOn_ = isOn;
  ShowGraphic();
}

void Toggle::OnPointerClick(const PointerEventData&) {
  if (!IsInteractable()) return;
  SetIsOn(!isOn_);
}

void Toggle::OnEnabled() {
  Selectable::OnEnabled();
  ShowGraphic();
}

void Toggle::ShowGraphic() {
  if (Graphic* mark = graphic.Get()) mark->SetEnabled(isOn_);
}

}  // namespace ui
