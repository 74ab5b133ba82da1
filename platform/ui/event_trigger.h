#pragma once
// Turns the pointer's press, release and click on its element into events that a scene binds to
// operations of its scripts.

#include "platform/engine/event.h"
#include "platform/engine/script.h"
#include "platform/ui/pointer_events.h"

namespace ui {

class EventTrigger : public engine::Script,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler {
 public:
  engine::Event<EventTrigger> pointerDown;
  engine::Event<EventTrigger> pointerUp;
  engine::Event<EventTrigger> pointerClick;

  void OnPointerDown(const PointerEventData&) override { pointerDown.Raise(); }
  void OnPointerUp(const PointerEventData&) override { pointerUp.Raise(); }
  void OnPointerClick(const PointerEventData&) override { pointerClick.Raise(); }

  template <class V>
  void Fields(V& v) {
    v("pointerDown", pointerDown);
    v("pointerUp", pointerUp);
    v("pointerClick", pointerClick);
  }
};

}  // namespace ui
