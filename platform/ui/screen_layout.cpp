#include "platform/ui/screen_layout.h"

#include <algorithm>
#include <optional>

#include "platform/engine/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_list.h"

namespace ui {
namespace {

// The items of a scrolling list that show: the children of its content that lie whole within its rectangle.
struct Clip {
  const engine::SceneObject* content = nullptr;
  Rect list;
};

// The walk hands each object the rectangle its anchors refer to, and its cell when a grid lays it out, so
// every rectangle is worked out once, from its parent's.
class Walk {
 public:
  Walk(const Rect& screen, std::vector<ScreenLayout::Element>& out) : screen_(screen), out_(out) {}

  void Visit(const engine::SceneObject& object, bool isRoot, const Rect& parent,
             const std::optional<Rect>& cell, Clip clip = {}) {
    if (!object.ActiveInHierarchy()) return;
    const Canvas* canvas = object.GetComponent<Canvas>();
    // A nested canvas draws its own elements in its own order.
    if (!isRoot && canvas != nullptr) return;
    const RectTransform* rectTransform = object.GetComponent<RectTransform>();
    Rect rect = screen_;
    if (rectTransform != nullptr && canvas == nullptr) rect = cell ? *cell : rectTransform->RectIn(parent);
    if (clip.content != nullptr && object.Parent() == clip.content && !ScrollList::Shows(clip.list, rect))
      return;
    if (const auto* list = object.GetComponent<ScrollList>();
        list != nullptr && list->IsActiveAndEnabled() && list->content && rectTransform != nullptr)
      clip = {&list->content->Owner(), rect};
    if (rectTransform != nullptr) {
      for (Graphic* graphic : object.GetComponents<Graphic>()) {
        if (graphic->IsActiveAndEnabled()) out_.push_back({graphic, rect});
      }
    }
    // Children without a rect transform of ours refer to the screen, as their own anchors would.
    const Rect childParent = rectTransform != nullptr ? rect : screen_;
    const auto* grid = object.GetComponent<GridLayoutGroup>();
    if (grid == nullptr || !grid->IsActiveAndEnabled()) {
      for (const auto& child : object.Children()) Visit(*child, false, childParent, std::nullopt, clip);
      return;
    }
    const Rect area = rectTransform != nullptr ? rect : Rect{};
    int count = 0;
    for (const auto& child : object.Children()) count += GridLayoutGroup::IsLaidOut(*child) ? 1 : 0;
    int index = 0;
    for (const auto& child : object.Children()) {
      std::optional<Rect> childCell;
      if (GridLayoutGroup::IsLaidOut(*child)) childCell = grid->CellRectIn(area, index++, count);
      Visit(*child, false, childParent, childCell, clip);
    }
  }

 private:
  Rect screen_;
  std::vector<ScreenLayout::Element>& out_;
};

}  // namespace

ScreenLayout::ScreenLayout(std::vector<Canvas*> canvases, const Rect& screen) {
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  Walk walk(screen, drawn_);
  for (const Canvas* canvas : canvases) walk.Visit(canvas->Owner(), true, screen, std::nullopt);
  for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
    if (it->graphic->raycastTarget) targets_.push_back(*it);
  }
}

std::vector<Graphic*> ScreenLayout::RaycastAll(engine::Vector2 screenPoint) const {
  std::vector<Graphic*> hits;
  for (const Element& element : targets_) {
    if (element.rect.Contains(screenPoint)) hits.push_back(element.graphic);
  }
  return hits;
}

Graphic* ScreenLayout::RaycastFirst(engine::Vector2 screenPoint) const {
  for (const Element& element : targets_) {
    if (element.rect.Contains(screenPoint)) return element.graphic;
  }
  return nullptr;
}

}  // namespace ui
