/*
 * Passes a pointer click on to Click only while interactable.
 */
#include "platform/ui/button.h"

namespace ui {

void Button::OnPointerClick(const PointerEventData&) {
  if (!IsInteractable()) return;
  Click();
}

}  // namespace ui
