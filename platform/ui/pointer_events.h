#pragma once
// What a UI element implements to receive pointer presses, releases and clicks from the UI service.

#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"

namespace ui {

// The mouse's pointer id; touches use their finger id.
inline constexpr int kMousePointerId = -1;

struct PointerEventData {
  int pointerId = kMousePointerId;
  engine::Vector2 position{0.0f};       // screen pixels, origin lower left
  engine::Vector2 pressPosition{0.0f};  // where the pointer went down
  // The element that received the press, and the topmost element under the pointer now.
  engine::Ref<engine::SceneObject> pointerPress;
  engine::Ref<engine::SceneObject> pointerCurrent;
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData& data) = 0;
};

class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData& data) = 0;
};

class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData& data) = 0;
};

}  // namespace ui
