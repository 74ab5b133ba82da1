/*
 * Gives UI tests a ready canvas, elements placed by pixel rectangle and a script that logs pointer
 * events. A test adds an element, attaches a PointerRecorder to its object, points it at a log and
 * then sends input. The engine holds the objects, and the fixture keeps a plain pointer to its
 * canvas.
 */
#pragma once
// A screen-space canvas and helpers to hang UI elements under it.

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"
#include "tests/support/engine_fixture.h"

namespace ui::testing {

class UiTest : public armod::testing::EngineTest {
 protected:
  UiTest() {
    canvas_ = &Engine().CreateObject("Canvas");
    canvas_->AddComponent<Canvas>();
    canvas_->AddComponent<RectTransform>();
  }

  engine::SceneObject& CanvasObject() { return *canvas_; }

  // An element with a fixed rectangle given in screen pixels (lower-left corner and size).
  engine::SceneObject& AddElement(std::string name, Rect rect, engine::SceneObject* parent = nullptr) {
    engine::SceneObject& object =
        Engine().CreateObject(std::move(name), &(parent ? *parent : *canvas_).GetTransform());
    auto* rectTransform = object.AddComponent<RectTransform>();
    rectTransform->anchorMin = rectTransform->anchorMax = {0, 0};
    rectTransform->pivot = {0, 0};
    const Rect parentRect = rectTransform->ParentRect();
    // Both anchors sit at the parent's lower-left corner, so the offsets are distances from it. A
    // rectangle from (150, 150) to (350, 350) in a parent starting at (100, 100) gets offsets (50,
    // 50) and (250, 250).
    rectTransform->offsetMin = rect.Min() - parentRect.Min();
    rectTransform->offsetMax = rect.Max() - parentRect.Min();
    return object;
  }

  Image& AddImage(std::string name, Rect rect, engine::SceneObject* parent = nullptr) {
    return *AddElement(std::move(name), rect, parent).AddComponent<Image>();
  }

 private:
  engine::SceneObject* canvas_ = nullptr;
};

// Writes "<object> down|up|click" for every pointer event its object receives.
class PointerRecorder : public engine::Script,
                        public PointerDownHandler,
                        public PointerUpHandler,
                        public PointerClickHandler {
 public:
  // Borrowed, so it must outlive the events; while it is null they are dropped.
  std::vector<std::string>* log = nullptr;

  void OnPointerDown(const PointerEventData&) override { Write("down"); }
  void OnPointerUp(const PointerEventData&) override { Write("up"); }
  void OnPointerClick(const PointerEventData&) override { Write("click"); }

 private:
  void Write(const char* what) {
    if (log) log->push_back(Owner().Name() + " " + what);
  }
};

}  // namespace ui::testing
