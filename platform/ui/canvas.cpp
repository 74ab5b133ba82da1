/*
 * Registers the canvas with the UI service while enabled and removes it when disabled.
 */
#include "platform/ui/canvas.h"

#include "platform/engine/engine.h"
#include "platform/ui/ui_service.h"

namespace ui {

void Canvas::OnEnabled() {
  GetEngine().Service<UiService>().AddCanvas(*this);
}

void Canvas::OnDisabled() {
  GetEngine().Service<UiService>().RemoveCanvas(*this);
}

}  // namespace ui
