/*
 * Computes the screen rectangles of grid cells, filled row by row from the upper left. CellRectOf
 * finds a child's index among the laid-out children, CellRect supplies the owner's rectangle, and
 * CellRectIn splits the index by the column count into column and row.
 */
#include "platform/ui/grid_layout_group.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/scene_object.h"
#include "platform/ui/rect_transform.h"

namespace ui {
namespace {

Rect OwnRect(const engine::SceneObject& owner) {
  const RectTransform* own = owner.GetComponent<RectTransform>();
  return own ? own->ScreenRect() : Rect{};
}

}  // namespace

bool GridLayoutGroup::IsLaidOut(const engine::SceneObject& child) {
  return child.ActiveSelf() && child.GetComponent<RectTransform>() != nullptr;
}

int GridLayoutGroup::ColumnCount(int childCount) const {
  // Only a flexible grid needs its own width.
  return ColumnCountIn(constraint == Constraint::Flexible ? OwnRect(Owner()) : Rect{}, childCount);
}

int GridLayoutGroup::ColumnCountIn(const Rect& area, int childCount) const {
  const int count = std::max(constraintCount, 1);
  switch (constraint) {
    case Constraint::FixedColumnCount:
      return count;
    case Constraint::FixedRowCount:
      // Rounds up: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
      return std::max(1, (childCount + count - 1) / count);
    case Constraint::Flexible:
      break;
  }
  const float width = area.width;
  const float step = cellSize.x + spacing.x;
  // Keeps the division below from a zero or negative step; everything then goes in one row.
  if (step <= 0) return std::max(childCount, 1);
  // n cells have n - 1 gaps, so one spacing is added back: width 320, cells 100, spacing 10 and no
  // padding give 330 / 110 = 3.
  const float room = width - static_cast<float>(padding.left + padding.right) + spacing.x;
  // A hair of slack, so a width meant to fit n cells exactly is not lost to rounding.
  const int fit = static_cast<int>(std::floor(room / step + 0.001f));
  return std::max(fit, 1);
}

Rect GridLayoutGroup::CellRect(int index, int childCount) const {
  return CellRectIn(OwnRect(Owner()), index, childCount);
}

Rect GridLayoutGroup::CellRectIn(const Rect& area, int index, int childCount) const {
  const int columns = ColumnCountIn(area, childCount);
  const int column = index % columns;
  const int row = index / columns;
  const float left =
      area.x + static_cast<float>(padding.left) + static_cast<float>(column) * (cellSize.x + spacing.x);
  const float top =
      area.Top() - static_cast<float>(padding.top) - static_cast<float>(row) * (cellSize.y + spacing.y);
  // A rectangle starts at its lower edge, hence the cell height taken off the top.
  return {left, top - cellSize.y, cellSize.x, cellSize.y};
}

std::optional<Rect> GridLayoutGroup::CellRectOf(const RectTransform& child) const {
  int index = -1;
  int count = 0;
  for (const auto& object : Owner().Children()) {
    // Skipped children use up no index, so later ones close the gap.
    if (!IsLaidOut(*object)) continue;
    if (object.get() == &child.Owner()) index = count;
    ++count;
  }
  if (index < 0) return std::nullopt;
  return CellRect(index, count);
}

}  // namespace ui
