#pragma once
// The root of a tree of UI elements drawn over the screen; it covers the whole screen.

#include "platform/engine/script.h"

namespace ui {

class Canvas : public engine::Script {
 public:
  // Canvases with a higher order are drawn above, and hit first by the pointer.
  int sortingOrder = 0;

 protected:
  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace ui
