#pragma once
// The rectangle of a UI element: anchors in its parent's rectangle, a pivot, and the offsets of its
// lower-left and upper-right corners from the anchors. The rectangle on screen is worked out when read, so
// every change is visible at once.

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/ui/rect.h"

namespace ui {

class RectTransform : public engine::Component {
 public:
  // Fractions of the parent's rectangle; equal min and max give a fixed-size element.
  engine::Vector2 anchorMin{0.5f, 0.5f};
  engine::Vector2 anchorMax{0.5f, 0.5f};
  // Fraction of the element's own rectangle that stays put when it is resized.
  engine::Vector2 pivot{0.5f, 0.5f};
  // Pixels from the anchor corners to the element's lower-left and upper-right corners.
  engine::Vector2 offsetMin{-50.0f, -50.0f};
  engine::Vector2 offsetMax{50.0f, 50.0f};

  // The size beyond what the anchors span.
  engine::Vector2 SizeDelta() const { return offsetMax - offsetMin; }
  void SetSizeDelta(engine::Vector2 sizeDelta);
  // The pivot relative to the anchors' reference point.
  engine::Vector2 AnchoredPosition() const { return offsetMin + SizeDelta() * pivot; }
  void SetAnchoredPosition(engine::Vector2 position);

  // In screen pixels. A canvas covers the screen; a child of a grid layout sits in its cell.
  Rect ScreenRect() const;
  engine::Vector2 Size() const { return ScreenRect().Size(); }
  // Resizes around the pivot.
  void SetSize(engine::Vector2 size);
  // The pivot's point on screen.
  engine::Vector2 ScreenPosition() const;
  void SetScreenPosition(engine::Vector2 position);

  // The rectangle this element's anchors refer to.
  Rect ParentRect() const;
  // Its rectangle by its anchors and offsets alone, inside a parent rectangle given.
  Rect RectIn(const Rect& parent) const;
};

}  // namespace ui
