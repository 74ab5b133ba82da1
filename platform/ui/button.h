#pragma once
// A control that raises its click event when the user presses and releases it while it is interactable.

#include "platform/engine/event.h"
#include "platform/ui/selectable.h"

namespace ui {

class Button : public Selectable, public PointerClickHandler {
 public:
  // The user's clicks raise it only while the button is interactable; `Click` raises it from code.
  engine::Event<Button> onClick;

  // A click from code, whether or not the button is interactable.
  void Click() { onClick.Raise(); }
  void OnPointerClick(const PointerEventData& data) override;

  template <class V>
  void Fields(V& v) {
    Selectable::Fields(v);
    v("onClick", onClick);
  }
};

}  // namespace ui
