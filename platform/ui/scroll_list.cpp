/*
 * Scrolls a list by shifting its content's vertical offsets. The scroll position is not stored but
 * read back from the two rectangles, so it follows any change to them. Each frame gathers movement
 * from a drag, remembered between frames, and from the wheel, then passes it through ScrollTo,
 * which holds it in range.
 */
#include "platform/ui/scroll_list.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_service.h"

namespace ui {

namespace {

Rect RectOf(const engine::SceneObject& object) {
  const auto* rect = object.GetComponent<RectTransform>();
  return rect ? rect->ScreenRect() : Rect{};
}

// An object counts as under itself.
bool IsUnder(const engine::SceneObject* object, const engine::SceneObject& ancestor) {
  for (; object != nullptr; object = object->Parent()) {
    if (object == &ancestor) return true;
  }
  return false;
}

}  // namespace

float ScrollList::Scroll() const {
  if (!content) return 0;
  // With y pointing up, a content top at 260 over a list top at 200 is a scroll of 60.
  return content->ScreenRect().Top() - RectOf(Owner()).Top();
}

float ScrollList::MaxScroll() const {
  if (!content) return 0;
  // Content shorter than the list gives 0, which keeps it at the top.
  return std::max(0.0f, content->ScreenRect().height - RectOf(Owner()).height);
}

void ScrollList::ScrollTo(float scroll) {
  if (!content) return;
  // Moving both offsets by the same amount keeps the height. With a maximum of 100 and a scroll of
  // 80, asking for 130 shifts by 20.
  const float shift = std::clamp(scroll, 0.0f, MaxScroll()) - Scroll();
  content->offsetMin.y += shift;
  content->offsetMax.y += shift;
}

bool ScrollList::Shows(const Rect& list, const Rect& item) {
  // A hair of slack, so an item that fits exactly is not lost to rounding.
  constexpr float kSlack = 0.01f;
  return item.y >= list.y - kSlack && item.Top() <= list.Top() + kSlack;
}

bool ScrollList::TakesPointerAt(engine::Vector2 point) const {
  if (!RectOf(Owner()).Contains(point)) return false;
  // A raycast target from elsewhere lying on top keeps the pointer from the list, and a spot with
  // no target at all starts nothing.
  const Graphic* top = GetEngine().Service<UiService>().Layout().RaycastFirst(point);
  return top != nullptr && IsUnder(&top->Owner(), Owner());
}

void ScrollList::OnFrame() {
  if (!content) return;
  const engine::Input& input = GetEngine().GetInput();
  float moved = 0;
  // A drag under way is not tested against the list's rectangle, so the pointer may leave it.
  if (dragging_) {
    std::optional<engine::Vector2> at;
    if (dragging_->pointerId == kMousePointerId) {
      // A touch ends a mouse drag, as releasing the button does.
      if (input.TouchCount() == 0 && input.GetMouseButton(0)) at = input.MousePosition();
    } else {
      for (int i = 0; i < input.TouchCount(); ++i) {
        const engine::Touch& touch = input.GetTouch(i);
        if (touch.fingerId == dragging_->pointerId && touch.phase != engine::TouchPhase::Ended &&
            touch.phase != engine::TouchPhase::Canceled)
          at = touch.position;
      }
    }
    if (at) {
      // Dragging up by 12 raises the content by 12 and brings in what lies below.
      moved = at->y - dragging_->last.y;
      dragging_->last = *at;
    } else {
      dragging_.reset();
    }
  } else if (input.TouchCount() > 0) {
    // Only the first touch can start a drag, and only in the frame it begins.
    const engine::Touch& touch = input.GetTouch(0);
    if (touch.phase == engine::TouchPhase::Began && TakesPointerAt(touch.position))
      dragging_ = Drag{touch.fingerId, touch.position};
  } else if (input.GetMouseButtonDown(0) && TakesPointerAt(input.MousePosition())) {
    dragging_ = Drag{kMousePointerId, input.MousePosition()};
  }
  // The wheel turned away from the user shows what lies above.
  if (input.MouseScrollDelta() != 0 && input.TouchCount() == 0 && TakesPointerAt(input.MousePosition()))
    moved -= input.MouseScrollDelta() * wheelStep;
  // Every frame, so the content stays in reach when it shrinks.
  ScrollTo(Scroll() + moved);
}

}  // namespace ui
