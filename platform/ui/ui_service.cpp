#include "platform/ui/ui_service.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/selectable.h"
#include "platform/ui/touch_gesture_controller.h"

namespace ui {
namespace {

// A component takes events while it lives and, for a script, while it is enabled and active.
bool Receives(engine::Component& component) {
  if (component.DestroyRequested()) return false;
  if (const engine::Script* script = component.AsScript()) return script->IsActiveAndEnabled();
  return true;
}

// The object's components that handle events of that kind, with the handler each is; most objects on a
// pointer's way have none, which their kept look-up says without a cast.
template <class Handler>
std::vector<std::pair<engine::Component*, Handler*>> HandlersOn(const engine::SceneObject& object) {
  std::vector<std::pair<engine::Component*, Handler*>> found;
  if (object.GetComponent<Handler>() == nullptr) return found;
  for (const auto& component : object.Components()) {
    if (auto* handler = dynamic_cast<Handler*>(component.get())) found.emplace_back(component.get(), handler);
  }
  return found;
}

template <class Handler>
bool Handles(const engine::SceneObject& object) {
  for (const auto& [component, handler] : HandlersOn<Handler>(object)) {
    if (Receives(*component)) return true;
  }
  return false;
}

// The object itself or its nearest ancestor with a live handler of that kind.
template <class Handler>
engine::SceneObject* FindHandler(engine::SceneObject* object) {
  for (; object != nullptr; object = object->Parent()) {
    if (Handles<Handler>(*object)) return object;
  }
  return nullptr;
}

template <class Handler, class Call>
void Deliver(engine::Engine& engine, engine::SceneObject& object, Call call) {
  // Handlers may add or destroy components, so the list is taken first and each entry checked again.
  std::vector<std::pair<engine::Ref<engine::Component>, Handler*>> targets;
  for (const auto& [component, handler] : HandlersOn<Handler>(object))
    targets.emplace_back(component, handler);
  for (const auto& [target, handler] : targets) {
    engine::Component* component = target.Get();
    if (component == nullptr || !Receives(*component)) continue;
    engine.Protected([&] { call(*handler); });
  }
}

// A control that is not interactable is passed over and the search goes on upwards, so a press on
// it can select an interactable ancestor.
Selectable* NearestSelectable(engine::SceneObject* object) {
  for (; object != nullptr; object = object->Parent()) {
    for (Selectable* s : object->GetComponents<Selectable>()) {
      if (s->IsInteractable()) return s;
    }
  }
  return nullptr;
}

}  // namespace

ScreenLayout UiService::Layout() const {
  std::vector<Canvas*> canvases;
  canvases_.ForEach([&canvases](Canvas& c) {
    if (c.IsActiveAndEnabled()) canvases.push_back(&c);
  });
  const engine::Screen& screen = engine_.GetScreen();
  return ScreenLayout(std::move(canvases),
                      {0, 0, static_cast<float>(screen.Width()), static_cast<float>(screen.Height())});
}

std::vector<Graphic*> UiService::RaycastAll(engine::Vector2 screenPoint) const {
  return Layout().RaycastAll(screenPoint);
}

const ScreenLayout& UiService::PointerLayout() {
  // The returned reference points into pointerLayout_ and dies with the next reset, so callers
  // finish their hit test before they reset it.
  if (!pointerLayout_) pointerLayout_ = Layout();
  return *pointerLayout_;
}

bool UiService::IsPointerOverUI() const {
  return IsOverUI(engine_.GetInput().MousePosition());
}

bool UiService::IsPointerOverUI(int fingerId) const {
  const engine::Input& input = engine_.GetInput();
  for (int i = 0; i < input.TouchCount(); ++i) {
    const engine::Touch& touch = input.GetTouch(i);
    if (touch.fingerId == fingerId) return IsOverUI(touch.position);
  }
  return false;
}

Selectable* UiService::Selected() const {
  return selected_.Get();
}

void UiService::Select(Selectable* selectable) {
  Selectable* previous = selected_.Get();
  if (previous == selectable) return;
  // Stored before the tints are refreshed, so both controls are refreshed with the new selection
  // in place. Null clears the selection.
  selected_ = selectable;
  if (previous) previous->RefreshTint(false);
  if (selectable) selectable->RefreshTint(false);
}

InputField* UiService::Focused() const {
  return focused_.Get();
}

void UiService::Focus(InputField* field) {
  InputField* previous = focused_.Get();
  if (previous == field) return;
  // Changed before EndEdit runs, so an end-edit handler that asks for the focus already sees the
  // new field, or null when the focus was just dropped.
  focused_ = field;
  if (previous) engine_.Protected([&] { previous->EndEdit(); });
}

void UiService::TypeText(std::string_view utf8) {
  if (InputField* field = focused_.Get()) field->TypeFromUser(utf8);
}

void UiService::Backspace() {
  if (InputField* field = focused_.Get()) field->BackspaceFromUser();
}

bool UiService::IsHovered(const Selectable& selectable) const {
  return std::any_of(hovered_.begin(), hovered_.end(),
                     [&selectable](const engine::Ref<Selectable>& r) { return r.Get() == &selectable; });
}

engine::SceneObject* UiService::PressedObject(int pointerId) const {
  auto it = presses_.find(pointerId);
  return it == presses_.end() ? nullptr : it->second.object.Get();
}

void UiService::AddCanvas(Canvas& canvas) {
  canvases_.Add(canvas);
}
void UiService::RemoveCanvas(Canvas& canvas) {
  canvases_.Remove(canvas);
}
void UiService::AddSelectable(Selectable& selectable) {
  selectables_.Add(selectable);
}
void UiService::RemoveSelectable(Selectable& selectable) {
  selectables_.Remove(selectable);
}
void UiService::AddGestureController(TouchGestureController& controller) {
  gestures_.Add(controller);
}
void UiService::RemoveGestureController(TouchGestureController& controller) {
  gestures_.Remove(controller);
}

std::vector<UiService::PointerSample> UiService::SamplePointers() const {
  const engine::Input& input = engine_.GetInput();
  std::vector<PointerSample> samples;
  if (input.TouchCount() > 0) {
    for (int i = 0; i < input.TouchCount(); ++i) {
      const engine::Touch& touch = input.GetTouch(i);
      // A touch has one phase, so at most one of the three flags is set; the mouse below can
      // report down and up in the same frame.
      samples.push_back({touch.fingerId, touch.position, touch.phase == engine::TouchPhase::Began,
                         touch.phase == engine::TouchPhase::Ended,
                         touch.phase == engine::TouchPhase::Canceled});
    }
  } else {
    // While fingers touch, the mouse only mirrors them, so it is a pointer of its own only without touches.
    samples.push_back({kMousePointerId, input.MousePosition(), input.GetMouseButtonDown(0),
                       input.GetMouseButtonUp(0), false});
  }
  return samples;
}

void UiService::OnPointerEvents() {
  canvases_.Prune();
  selectables_.Prune();
  gestures_.Prune();
  pointerLayout_.reset();
  const std::vector<PointerSample> samples = SamplePointers();
  // A press whose pointer vanished without a release (the mouse once fingers touch) ends without a click.
  for (auto it = presses_.begin(); it != presses_.end();) {
    const int id = it->first;
    const bool present =
        std::any_of(samples.begin(), samples.end(), [id](const PointerSample& s) { return s.id == id; });
    ++it;
    if (!present) ReleasePointer(id, {}, false);
  }
  for (const PointerSample& sample : samples) {
    if (sample.pressed) PressPointer(sample);
    if (sample.released || sample.canceled) ReleasePointer(sample.id, sample.position, sample.released);
  }
  const std::vector<engine::Ref<Selectable>> hoveredBefore = hovered_;
  UpdateHover();
  // Tints follow the state: only controls whose hover changed, and those given another target graphic.
  if (hoveredBefore != hovered_) {
    const std::vector<engine::Ref<Selectable>> hoveredNow = hovered_;
    for (const auto* list : {&hoveredBefore, &hoveredNow}) {
      for (const auto& selectable : *list) {
        if (Selectable* s = selectable.Get()) s->RefreshTint(false);
      }
    }
  }
  selectables_.ForEach([](Selectable& selectable) {
    if (selectable.TargetChanged()) selectable.RefreshTint(false);
  });
  gestures_.ForEach(
      [this](TouchGestureController& g) { engine_.Protected([&] { g.ProcessTouches(*this); }); });
}

void UiService::PressPointer(const PointerSample& sample) {
  // A second press of the same pointer replaces a press that never saw its release.
  if (presses_.contains(sample.id)) ReleasePointer(sample.id, sample.position, false);
  Graphic* hit = PointerLayout().RaycastFirst(sample.position);
  engine::SceneObject* top = hit == nullptr ? nullptr : &hit->Owner();
  // What the handlers do may change what is on screen, and what the mouse rests over.
  pointerLayout_.reset();
  // Makes UpdateHover test again even if the mouse has not moved.
  hoverTestedAt_.reset();

  // A press on empty space finds no control, which clears the selection here and the focus below.
  Selectable* selectable = NearestSelectable(top);
  Select(selectable);
  // The focus survives only a press on the focused field itself. Nothing here gives focus to the
  // pressed control.
  if (Focused() != nullptr && static_cast<Selectable*>(Focused()) != selectable) Focus(nullptr);
  if (top == nullptr) return;

  // The press belongs to the nearest ancestor with a down handler, else a click handler, else an
  // up handler. A label without handlers inside a button thus hands its press to the button. With
  // none of the three, no press is recorded and the later release does nothing.
  engine::SceneObject* downHandler = FindHandler<PointerDownHandler>(top);
  engine::SceneObject* pressed = downHandler;
  if (!pressed) pressed = FindHandler<PointerClickHandler>(top);
  if (!pressed) pressed = FindHandler<PointerUpHandler>(top);
  if (!pressed) return;
  // Recorded before the down handlers run, so PressedObject already answers for this pointer
  // inside them.
  presses_[sample.id] = {engine::Ref<engine::SceneObject>(pressed), sample.position};

  if (downHandler) {
    PointerEventData data{sample.id, sample.position, sample.position, pressed, top};
    Deliver<PointerDownHandler>(engine_, *downHandler,
                                [&data](PointerDownHandler& handler) { handler.OnPointerDown(data); });
  }
}

void UiService::ReleasePointer(int pointerId, engine::Vector2 position, bool click) {
  auto it = presses_.find(pointerId);
  if (it == presses_.end()) return;
  const Press press = it->second;
  // Erased before any handler runs, so handlers find the pointer free; the copy above keeps the
  // object and the start position for the event.
  presses_.erase(it);
  engine::SceneObject* pressed = press.object.Get();
  if (pressed == nullptr) return;

  // Without a click there is no hit test, and the up handlers get a null object under the pointer.
  Graphic* hit = click ? PointerLayout().RaycastFirst(position) : nullptr;
  engine::SceneObject* top = hit == nullptr ? nullptr : &hit->Owner();
  pointerLayout_.reset();
  hoverTestedAt_.reset();
  PointerEventData data{pointerId, position, press.position, pressed, top};
  Deliver<PointerUpHandler>(engine_, *pressed,
                            [&data](PointerUpHandler& handler) { handler.OnPointerUp(data); });
  // The up handlers may have destroyed the element; a click needs it still there and under the pointer.
  if (click && press.object && FindHandler<PointerClickHandler>(top) == press.object.Get()) {
    Deliver<PointerClickHandler>(engine_, *press.object.Get(),
                                 [&data](PointerClickHandler& handler) { handler.OnPointerClick(data); });
  }
}

void UiService::UpdateHover() {
  const engine::Input& input = engine_.GetInput();
  const engine::Vector2 mouse = input.MousePosition();
  if (input.TouchCount() > 0) {
    hovered_.clear();
    hoverTestedAt_.reset();
    // Remembers where the touch left the mirrored mouse. If that is (300, 200), the hover stays
    // empty after the finger lifts until the mouse reports another position.
    touchMousePosition_ = mouse;
    return;
  }
  // A lifted finger leaves the mouse where it was; that is no hover until a real mouse moves.
  if (touchMousePosition_ && *touchMousePosition_ == mouse) {
    hovered_.clear();
    return;
  }
  touchMousePosition_.reset();
  // The hover follows the mouse (and presses): a mouse at rest keeps what it hovers.
  std::erase_if(hovered_, [](const engine::Ref<Selectable>& r) { return !r; });
  // An empty hoverTestedAt_ equals no position, so a reset forces a new test.
  if (hoverTestedAt_ == mouse) return;
  // Stored before the test, so a miss counts too: a mouse resting over nothing is not tested
  // again.
  hoverTestedAt_ = mouse;
  hovered_.clear();
  Graphic* hit = PointerLayout().RaycastFirst(mouse);
  if (hit == nullptr) return;
  // Takes in the controls on the hit element and on its ancestors, interactable or not, so a
  // parent stays hovered while the mouse is over its child.
  for (engine::SceneObject* o = &hit->Owner(); o != nullptr; o = o->Parent()) {
    for (Selectable* s : o->GetComponents<Selectable>()) hovered_.emplace_back(s);
  }
}

void UiService::OnShutdown() {
  canvases_.Clear();
  selectables_.Clear();
  gestures_.Clear();
  presses_.clear();
  hovered_.clear();
  pointerLayout_.reset();
  hoverTestedAt_.reset();
  selected_ = nullptr;
  focused_ = nullptr;
}

}  // namespace ui
