#pragma once
// What the demos' scenes are built from: the canvas with a status panel at the top and one row of controls
// along the bottom of the screen, each control an object of the canvas named as given, "Back", which loads
// the launcher; and the holder of the object templates a scene's scripts copy from.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/math.h"
#include "platform/engine/script.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

namespace tracking_demos {

ui::RectTransform& AddRect(engine::SceneObject& object, engine::Vector2 anchorMin, engine::Vector2 anchorMax,
                           engine::Vector2 offsetMin, engine::Vector2 offsetMax);

// Keeps object templates that a scene's scripts copy from; they go with the scene.
class SceneTemplates : public engine::Script {
 public:
  SceneTemplates() = default;
  SceneTemplates(const SceneTemplates&) = delete;
  std::vector<std::unique_ptr<engine::SceneObject>> templates;
};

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
  engine::SceneObject& NextControl(const std::string& name);

  engine::Engine& engine_;
  int controls_;
  int placed_ = 0;
  engine::SceneObject* canvas_ = nullptr;
  ui::Text* status_ = nullptr;
};

}  // namespace tracking_demos
