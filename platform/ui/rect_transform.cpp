/*
 * Turns anchors, pivot and offsets into a rectangle on screen, and screen sizes and positions back
 * into offsets. Reading climbs the hierarchy: ScreenRect asks ParentRect, which asks the parent's
 * ScreenRect, until a canvas or a parent without a RectTransform yields the whole screen. Nothing
 * is cached, so each read repeats the climb. The setters write only the offsets and leave anchors
 * and pivot alone.
 */
#include "platform/ui/rect_transform.h"

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/grid_layout_group.h"

namespace ui {
namespace {

Rect ScreenOf(engine::Engine& engine) {
  const engine::Screen& screen = engine.GetScreen();
  return {0, 0, static_cast<float>(screen.Width()), static_cast<float>(screen.Height())};
}

}  // namespace

void RectTransform::SetSizeDelta(engine::Vector2 sizeDelta) {
  // Must be read before the offsets change, since it is derived from them. At position 0 with
  // pivot 0.5, a size of 200 gives offsets -100 and 100.
  const engine::Vector2 position = AnchoredPosition();
  offsetMin = position - sizeDelta * pivot;
  offsetMax = offsetMin + sizeDelta;
}

void RectTransform::SetAnchoredPosition(engine::Vector2 position) {
  const engine::Vector2 delta = position - AnchoredPosition();
  offsetMin += delta;
  offsetMax += delta;
}

Rect RectTransform::ParentRect() const {
  const engine::SceneObject* parent = Owner().Parent();
  if (parent == nullptr) return ScreenOf(GetEngine());
  if (const auto* rect = parent->GetComponent<RectTransform>()) return rect->ScreenRect();
  return ScreenOf(GetEngine());
}

Rect RectTransform::ScreenRect() const {
  if (Owner().GetComponent<Canvas>() != nullptr) return ScreenOf(GetEngine());
  if (const engine::SceneObject* parent = Owner().Parent()) {
    // An active grid overrides the anchors and offsets; a child it does not lay out falls through
    // to them.
    if (const auto* grid = parent->GetComponent<GridLayoutGroup>(); grid && grid->IsActiveAndEnabled()) {
      if (auto cell = grid->CellRectOf(*this)) return *cell;
    }
  }
  return RectIn(ParentRect());
}

Rect RectTransform::RectIn(const Rect& parent) const {
  const engine::Vector2 min = parent.Min() + parent.Size() * anchorMin + offsetMin;
  const engine::Vector2 max = parent.Min() + parent.Size() * anchorMax + offsetMax;
  return {min.x, min.y, max.x - min.x, max.y - min.y};
}

void RectTransform::SetSize(engine::Vector2 size) {
  const Rect parent = ParentRect();
  // The anchors already span part of the size: in a parent 800 wide with anchors at 0 and 0.5, a
  // width of 500 leaves a size delta of 100.
  SetSizeDelta(size - parent.Size() * (anchorMax - anchorMin));
}

engine::Vector2 RectTransform::ScreenPosition() const {
  const Rect rect = ScreenRect();
  return rect.Min() + rect.Size() * pivot;
}

void RectTransform::SetScreenPosition(engine::Vector2 position) {
  const engine::Vector2 delta = position - ScreenPosition();
  offsetMin += delta;
  offsetMax += delta;
}

}  // namespace ui
