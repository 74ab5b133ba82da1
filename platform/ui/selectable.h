#pragma once
// Base of the controls the user presses: an interactable flag and colour tints, by state, laid over a
// target graphic.

#include <set>

#include "platform/engine/color.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_events.h"

namespace ui {

struct ColorBlock {
  engine::Color normalColor{1, 1, 1, 1};
  engine::Color highlightedColor{0.95f, 0.95f, 0.95f, 1};
  engine::Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  engine::Color selectedColor{0.95f, 0.95f, 0.95f, 1};
  engine::Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;  // seconds

  friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public engine::Script, public PointerDownHandler, public PointerUpHandler {
 public:
  Selectable() = default;
  // A copy keeps its settings; presses and tint state belong to the original.
  Selectable(const Selectable& other)
      : Script(other),
        targetGraphic(other.targetGraphic),
        interactable_(other.interactable_),
        colors_(other.colors_) {}

  // The graphic that shows the tints.
  engine::Ref<Graphic> targetGraphic;

  bool Interactable() const { return interactable_; }
  void SetInteractable(bool interactable);
  const ColorBlock& Colors() const { return colors_; }
  void SetColors(const ColorBlock& colors);

  // Takes user input: interactable, enabled and its object active.
  bool IsInteractable() const { return interactable_ && IsActiveAndEnabled(); }
  SelectionState CurrentState() const;
  bool IsPressed() const { return !pressedBy_.empty(); }

  void OnPointerDown(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;

  // Called on every change of its state (the UI service calls it for hover and selection), so the tint
  // follows the state.
  void RefreshTint(bool instant);
  // The target graphic was swapped for another since the tint was last shown.
  bool TargetChanged() const { return targetGraphic.Get() != tintedGraphic_.Get(); }

  template <class V>
  void Fields(V& v) {
    v("targetGraphic", targetGraphic);
  }

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  bool interactable_ = true;
  ColorBlock colors_;
  std::set<int> pressedBy_;  // pointer ids holding this control down
  engine::Color shownTint_;
  bool tintShown_ = false;
  engine::Ref<Graphic> tintedGraphic_;
};

}  // namespace ui
