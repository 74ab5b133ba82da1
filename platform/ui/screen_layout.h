#pragma once
// The screen rectangles of every visible UI element, worked out in one walk down the canvases, and hit
// tests over them. A snapshot: it holds until the elements change, and whoever keeps one decides when to
// take it again.

#include <vector>

#include "platform/engine/math.h"
#include "platform/ui/rect.h"

namespace ui {

class Canvas;
class Graphic;

class ScreenLayout {
 public:
  struct Element {
    Graphic* graphic;
    Rect rect;
  };

  ScreenLayout() = default;
  // The visible graphics under these canvases (active and enabled ones), canvases by sorting order, then
  // hierarchy order; a nested canvas's elements are its own. `screen` is the rectangle a canvas covers.
  ScreenLayout(std::vector<Canvas*> canvases, const Rect& screen);

  // In drawing order, later on top; only those with a rect transform.
  const std::vector<Element>& Elements() const { return drawn_; }
  // The raycast targets whose rectangle holds the point, topmost first.
  std::vector<Graphic*> RaycastAll(engine::Vector2 screenPoint) const;
  // The topmost of them; none when nothing is hit.
  Graphic* RaycastFirst(engine::Vector2 screenPoint) const;

 private:
  std::vector<Element> drawn_;
  // The raycast targets, topmost first.
  std::vector<Element> targets_;
};

}  // namespace ui
