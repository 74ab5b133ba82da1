#pragma once
// Remembers across scene loads which launcher button was chosen last, and marks it by dimming it.

#include <string>

#include "platform/engine/script.h"
#include "platform/ui/button.h"

namespace AllSamplesLauncher {

class MainScene;

class SceneRecorder : public engine::Script {
 public:
  // The object name of the button chosen last; empty while none is.
  std::string buttonName;

  // Makes `button` the chosen one among `main`'s buttons: the one before is unmarked, this one marked.
  void Record(ui::Button& button, MainScene& main);
  // Marks the remembered button of `main` again and runs its click actions.
  void Recover(MainScene& main);

  // Marking halves all four channels of the button's target graphic; unmarking doubles them.
  static void Mark(ui::Button& button);
  static void Unmark(ui::Button& button);

 private:
  // The last of `main`'s buttons whose object is named `buttonName`.
  ui::Button* FindChosen(MainScene& main) const;
};

}  // namespace AllSamplesLauncher
