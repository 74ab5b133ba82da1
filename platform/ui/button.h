#pragma once
// A control that raises its click event when the user presses and releases it while it is interactable.

#include "platform/engine/event.h"
#include "platform/ui/selectable.h"

namespace ui {

class Button : public Selectable, public PointerClickHandler {
 public:
  // Code may raise it directly; the user's clicks raise it only while the button is interactable.
  engine::Event<> onClick;

  void OnPointerClick(const PointerEventData& data) override;

  void VisitReferences(engine::ReferenceVisitor& visit) override {
    Selectable::VisitReferences(visit);
    visit(onClick);
  }
};

}  // namespace ui
