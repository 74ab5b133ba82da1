#pragma once
// A list taller than its place: the content, a child hanging from the top of the list's rectangle, moves
// up and down under a finger or the mouse dragged over the list, and under the mouse wheel. The content's
// children are its items; an item shows, and takes the pointer, only while its rectangle lies whole within
// the list's.

#include <optional>

#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/rect.h"

namespace ui {

class RectTransform;

class ScrollList : public engine::Script {
 public:
  // What scrolls; a child of the list's object, anchored at its top.
  engine::Ref<RectTransform> content;
  // Pixels the content moves for one notch of the wheel.
  float wheelStep = 120;

  // How far the content is moved up, in pixels: 0 shows its top, MaxScroll() its bottom.
  float Scroll() const;
  float MaxScroll() const;
  // Moves the content so that `scroll`, kept within [0, MaxScroll()], is its place.
  void ScrollTo(float scroll);

  // Whether an item with this rectangle shows in a list with that one.
  static bool Shows(const Rect& list, const Rect& item);

  template <class V>
  void Fields(V& v) {
    v("content", content);
    v("wheelStep", wheelStep);
  }

 protected:
  void OnFrame() override;
  void OnDisabled() override { dragging_.reset(); }

 private:
  struct Drag {
    int pointerId;
    engine::Vector2 last;
  };

  // The point is on the list and nothing else of the UI covers it there.
  bool TakesPointerAt(engine::Vector2 point) const;

  std::optional<Drag> dragging_;
};

}  // namespace ui
