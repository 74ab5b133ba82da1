#pragma once
// Base of the visible UI elements: a colour, whether the pointer can hit it, and the tint a control lays
// over that colour.

#include "platform/engine/color.h"
#include "platform/engine/script.h"
#include "platform/ui/rect.h"

namespace ui {

class Canvas;
class RectTransform;

engine::Color Multiply(engine::Color a, engine::Color b);

class Graphic : public engine::Script {
 public:
  Graphic() = default;
  // A copy shows its own colour untinted until a control tints it.
  Graphic(const Graphic& other) : Script(other), color(other.color), raycastTarget(other.raycastTarget) {}

  // The element's own colour; tints never overwrite it.
  engine::Color color = engine::kWhite;
  bool raycastTarget = true;

  // The tint at this moment, moving linearly towards the target of the last cross-fade.
  engine::Color Tint() const;
  // The colour as drawn: the own colour times the tint.
  engine::Color DisplayedColor() const { return Multiply(color, Tint()); }
  // Fades the tint to `target` over `seconds` of engine time; zero or less sets it at once.
  void CrossFadeColor(engine::Color target, float seconds);

  // Drawn this frame: enabled, its object active, under a canvas.
  bool IsVisible() const;
  Canvas* GetCanvas() const;
  RectTransform* GetRectTransform() const;
  // The element's rectangle on screen; an element without a rect transform has an empty one.
  Rect ScreenRect() const;

 private:
  engine::Color fadeFrom_ = engine::kWhite;
  engine::Color fadeTo_ = engine::kWhite;
  double fadeStart_ = 0;
  float fadeSeconds_ = 0;
};

}  // namespace ui
