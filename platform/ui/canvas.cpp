/*
 * Keeps the canvas listed with the UI service while it is enabled, and scales its texts by the
 * screen's width.
 */
#include "platform/ui/canvas.h"

#include "platform/engine/engine.h"
#include "platform/ui/ui_service.h"

namespace ui {

float Canvas::TextScale() const {
  if (referenceWidth <= 0) return 1;
  // A reference width of 1000 on a screen 1500 wide gives 1.5.
  return static_cast<float>(GetEngine().GetScreen().Width()) / referenceWidth;
}

void Canvas::OnEnabled() {
  GetEngine().Service<UiService>().AddCanvas(*this);
}

void Canvas::OnDisabled() {
  GetEngine().Service<UiService>().RemoveCanvas(*this);
}

}  // namespace ui
