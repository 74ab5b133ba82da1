/*
 * Keeps the text of an input field and copies it to the text component on each change. Typing and
 * backspace both build a whole new string and pass it to SetText, which raises the change event
 * only when the string differs. A click asks the UI service for the focus and IsFocused asks that
 * service again, so the field stores no focus flag of its own.
 */
#include "platform/ui/input_field.h"

#include <utility>

#include "platform/engine/engine.h"
#include "platform/ui/ui_service.h"

namespace ui {

void InputField::SetText(std::string text) {
  if (text == text_) return;
  SetTextWithoutNotify(std::move(text));
  onValueChanged.Raise(text_);
}

void InputField::EndEdit() {
  onEndEdit.Raise(text_);
}

void InputField::SetTextWithoutNotify(std::string text) {
  text_ = std::move(text);
  ShowText();
}

bool InputField::IsFocused() const {
  const UiService* service = GetEngine().FindService<UiService>();
  return service != nullptr && service->Focused() == this;
}

void InputField::TypeFromUser(std::string_view utf8) {
  if (!IsInteractable() || utf8.empty()) return;
  SetText(text_ + std::string(utf8));
}

void InputField::BackspaceFromUser() {
  if (!IsInteractable() || text_.empty()) return;
  // For "aé", three bytes long, cut starts at 2, steps back to 1 and leaves "a".
  std::size_t cut = text_.size() - 1;
  // Continuation bytes of UTF-8 look like 10xxxxxx; step back to the lead byte.
  while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
  SetText(text_.substr(0, cut));
}

void InputField::OnPointerClick(const PointerEventData&) {
  if (!IsInteractable()) return;
  GetEngine().Service<UiService>().Focus(this);
}

void InputField::OnEnabled() {
  Selectable::OnEnabled();
  ShowText();
}

void InputField::ShowText() {
  if (Text* label = textComponent.Get()) label->text = text_;
}

}  // namespace ui
