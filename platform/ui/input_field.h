#pragma once
// A single-line text input. Its value-changed event is raised on every change of the text, from the user
// or from code; the user can type into it only while it is interactable and focused.

#include <string>
#include <string_view>

#include "platform/engine/event.h"
#include "platform/engine/ref.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace ui {

class InputField : public Selectable, public PointerClickHandler {
 public:
  // Shows the text; kept in step with it.
  engine::Ref<Text> textComponent;
  engine::Event<InputField, std::string> onValueChanged;
  // Raised when the field loses the focus.
  engine::Event<InputField, std::string> onEndEdit;

  const std::string& GetText() const { return text_; }
  // Raises the event when the text changes, whether or not the field is interactable or active.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);

  bool IsFocused() const;
  // The field lost the focus: raises the end-of-edit event with the text.
  void EndEdit();
  // The user's typing, delivered by the UI service to the focused field; ignored when not interactable.
  void TypeFromUser(std::string_view utf8);
  // Removes the last character, never part of one.
  void BackspaceFromUser();

  void OnPointerClick(const PointerEventData& data) override;

  template <class V>
  void Fields(V& v) {
    Selectable::Fields(v);
    v("textComponent", textComponent);
    v("onValueChanged", onValueChanged);
    v("onEndEdit", onEndEdit);
  }

 protected:
  void OnEnabled() override;

 private:
  void ShowText();

  std::string text_;
};

}  // namespace ui
