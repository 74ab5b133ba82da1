#pragma once
// What the demos' scenes are built from: the canvas with a status panel at the top and one row of controls
// along the bottom of the screen, each control an object of the canvas named as given, "Back", which loads
// the launcher.

#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_builder.h"

namespace tracking_demos {

class DemoCanvas {
 public:
  // "Canvas" with its status text "Status"; `controls` is how many controls share the bottom row.
  DemoCanvas(engine::Engine& engine, int controls);

  ui::Text* Status() const { return status_; }
  ui::Button& AddButton(const std::string& name, const std::string& label);
  ui::Toggle& AddToggle(const std::string& name, const std::string& label, bool isOn);
  // The "Back" button, bound to load the launcher.
  void AddBack();

 private:
  ui::UiBuilder ui_;
  ui::SlotRow row_;
  int placed_ = 0;
  engine::SceneObject* canvas_ = nullptr;
  ui::Text* status_ = nullptr;
};

}  // namespace tracking_demos
