#pragma once
// Per-engine state of the UI: the canvases, the hit test under a screen point, the routing of pointer
// presses to elements, the selected and focused controls, and the touch gesture controllers it drives.

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/engine_service.h"
#include "platform/engine/live_list.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/screen_layout.h"

namespace engine {
class Engine;
}

namespace ui {

class Canvas;
class Graphic;
class InputField;
class Selectable;
class TouchGestureController;

class UiService : public engine::EngineService {
 public:
  explicit UiService(engine::Engine& engine) : engine_(engine) {}

  // The visible elements and their rectangles as they are now, in drawing order, worked out in one walk.
  ScreenLayout Layout() const;
  // The raycast-target graphics whose rectangle holds the point, topmost first.
  std::vector<Graphic*> RaycastAll(engine::Vector2 screenPoint) const;
  bool IsOverUI(engine::Vector2 screenPoint) const { return Layout().RaycastFirst(screenPoint) != nullptr; }
  // The mouse pointer (on a touch screen, the first touch) is over a UI element.
  bool IsPointerOverUI() const;
  // The touch of that finger, in this frame, is over a UI element; false when no such finger touches.
  bool IsPointerOverUI(int fingerId) const;

  Selectable* Selected() const;
  void Select(Selectable* selectable);
  InputField* Focused() const;
  // Moves the focus; the field that loses it raises its end-edit event.
  void Focus(InputField* field);
  // Keyboard input for the focused field.
  void TypeText(std::string_view utf8);
  void Backspace();
  bool IsHovered(const Selectable& selectable) const;

  // The element that holds a pointer's press, if any.
  engine::SceneObject* PressedObject(int pointerId) const;

  void AddCanvas(Canvas& canvas);
  void RemoveCanvas(Canvas& canvas);
  void AddSelectable(Selectable& selectable);
  void RemoveSelectable(Selectable& selectable);
  void AddGestureController(TouchGestureController& controller);
  void RemoveGestureController(TouchGestureController& controller);

  void OnPointerEvents() override;
  void OnShutdown() override;

  engine::Engine& GetEngine() const { return engine_; }

 private:
  struct PointerSample {
    int id;
    engine::Vector2 position;
    bool pressed;
    bool released;
    bool canceled;
  };
  struct Press {
    engine::Ref<engine::SceneObject> object;
    engine::Vector2 position{0.0f};
  };

  std::vector<PointerSample> SamplePointers() const;
  void PressPointer(const PointerSample& sample);
  void ReleasePointer(int pointerId, engine::Vector2 position, bool click);
  void UpdateHover();
  // The layout the pointers of this frame are routed by: worked out when first needed, and again after
  // pointer handlers ran, since they may change what is on screen.
  const ScreenLayout& PointerLayout();

  engine::Engine& engine_;
  engine::LiveList<Canvas> canvases_;
  engine::LiveList<Selectable> selectables_;
  engine::LiveList<TouchGestureController> gestures_;
  std::map<int, Press> presses_;
  engine::Ref<Selectable> selected_;
  engine::Ref<InputField> focused_;
  std::vector<engine::Ref<Selectable>> hovered_;
  std::optional<engine::Vector2> touchMousePosition_;
  std::optional<ScreenLayout> pointerLayout_;
  // Where the hover was last tested: a mouse that rests keeps its hover without a new hit test.
  std::optional<engine::Vector2> hoverTestedAt_;
};

}  // namespace ui
