#pragma once
// Lays out the active children of its object in a grid of equal cells, in child order, row by row from the
// upper left corner.

#include <optional>

#include "platform/engine/math.h"
#include "platform/engine/script.h"
#include "platform/ui/rect.h"

namespace ui {

class RectTransform;

// Insets in pixels from the edges of a rectangle.
struct RectOffset {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

class GridLayoutGroup : public engine::Script {
 public:
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  RectOffset padding;
  engine::Vector2 cellSize{100.0f, 100.0f};
  engine::Vector2 spacing{0.0f, 0.0f};
  // Flexible fits as many columns as the width allows, at least one.
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  int ColumnCount(int childCount) const;
  // The cell of the child's place among the laid-out children; none for a child that is not laid out.
  std::optional<Rect> CellRectOf(const RectTransform& child) const;
  // The cell at `index`, row by row.
  Rect CellRect(int index, int childCount) const;
  // The same inside the grid's own rectangle, given.
  int ColumnCountIn(const Rect& area, int childCount) const;
  Rect CellRectIn(const Rect& area, int index, int childCount) const;
  // A child that takes a cell: active itself and with a rectangle.
  static bool IsLaidOut(const engine::SceneObject& child);
};

}  // namespace ui
