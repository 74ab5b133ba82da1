#pragma once
// An on/off control; its event is raised on every change of the value, from the user or from code.

#include "platform/engine/event.h"
#include "platform/engine/ref.h"
#include "platform/ui/selectable.h"

namespace ui {

class Toggle : public Selectable, public PointerClickHandler {
 public:
  // Shown while the toggle is on, such as a check mark.
  engine::Ref<Graphic> graphic;
  engine::Event<Toggle, bool> onValueChanged;

  bool IsOn() const { return isOn_; }
  // Raises the event when the value changes, whether or not the toggle is interactable or active.
  void SetIsOn(bool isOn);
  void SetIsOnWithoutNotify(bool isOn);

  void OnPointerClick(const PointerEventData& data) override;

  template <class V>
  void Fields(V& v) {
    Selectable::Fields(v);
    v("graphic", graphic);
    v("onValueChanged", onValueChanged);
  }

 protected:
  void OnEnabled() override;

 private:
  void ShowGraphic();

  bool isOn_ = true;
};

}  // namespace ui
