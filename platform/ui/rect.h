#pragma once
// An axis-aligned rectangle in screen pixels, origin at the lower left.

#include "platform/engine/math.h"

namespace ui {

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  engine::Vector2 Min() const { return {x, y}; }
  engine::Vector2 Max() const { return {x + width, y + height}; }
  engine::Vector2 Size() const { return {width, height}; }
  engine::Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  float Top() const { return y + height; }
  // Edges count as inside, so a point on a shared edge hits both neighbours and the topmost one wins.
  bool Contains(engine::Vector2 p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace ui
