#pragma once
// The root of a tree of UI elements drawn over the screen; it covers the whole screen.

#include "platform/engine/script.h"

namespace ui {

class Canvas : public engine::Script {
 public:
  // Canvases with a higher order are drawn above, and hit first by the pointer.
  int sortingOrder = 0;
  // The width of the screen its texts' sizes are given for: they scale with the screen's width from it.
  // Zero draws them at the sizes given.
  float referenceWidth = 0;

  // What its texts' sizes are multiplied by on this screen.
  float TextScale() const;

 protected:
  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace ui
