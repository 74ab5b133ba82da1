/*
 * Works out a graphic's tint on demand and finds its canvas and rectangle through its owner.
 * CrossFadeColor only records a fade's ends, start and length; Tint interpolates from them
 * whenever asked.
 */
#include "platform/ui/graphic.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace ui {

engine::Color Multiply(engine::Color a, engine::Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

engine::Color Graphic::Tint() const {
  if (fadeSeconds_ <= 0) return fadeTo_;
  const double elapsed = GetEngine().Time().time - fadeStart_;
  // Clamped so the target holds afterwards: 3 s into a 2 s fade gives 1, not 1.5.
  const float t = static_cast<float>(std::clamp(elapsed / fadeSeconds_, 0.0, 1.0));
  const auto mix = [t](float from, float to) { return from + (to - from) * t; };
  return {mix(fadeFrom_.r, fadeTo_.r), mix(fadeFrom_.g, fadeTo_.g), mix(fadeFrom_.b, fadeTo_.b),
          mix(fadeFrom_.a, fadeTo_.a)};
}

void Graphic::CrossFadeColor(engine::Color target, float seconds) {
  if (HasOwner() && seconds > 0) {
    // Starting from the tint of this moment keeps an interrupted fade from jumping, so it is read
    // before the other fade fields change.
    fadeFrom_ = Tint();
    fadeStart_ = GetEngine().Time().time;
    fadeSeconds_ = seconds;
  } else {
    fadeSeconds_ = 0;
  }
  fadeTo_ = target;
}

Canvas* Graphic::GetCanvas() const {
  return Owner().GetComponentInParent<Canvas>();
}

RectTransform* Graphic::GetRectTransform() const {
  return Owner().GetComponent<RectTransform>();
}

bool Graphic::IsVisible() const {
  if (!IsActiveAndEnabled()) return false;
  const Canvas* canvas = GetCanvas();
  return canvas != nullptr && canvas->IsActiveAndEnabled();
}

Rect Graphic::ScreenRect() const {
  const RectTransform* rect = GetRectTransform();
  return rect ? rect->ScreenRect() : Rect{};
}

}  // namespace ui
