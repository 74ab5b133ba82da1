#include "tracking_demos/demo_scene_parts.h"

#include "platform/engine/scene_loader.h"
#include "tracking_demos/tracking_demo_scenes.h"

namespace tracking_demos {

namespace {

// The one row of controls along the bottom of the screen, in pixels.
constexpr float kControlRowHeight = 160;
constexpr float kControlMargin = 16;
// The status text's lower edge, in pixels below the top of the screen.
constexpr float kStatusBottom = 720;
// On a screen 1080 pixels wide; they scale with the screen.
constexpr int kLabelFontSize = 40;
constexpr int kStatusFontSize = 32;
const engine::Color kStatusBand{0, 0, 0, 0.45f};

}  // namespace

DemoCanvas::DemoCanvas(engine::Engine& engine, int controls) : ui_(engine, {.fontSize = kLabelFontSize}) {
  row_.count = controls;
  row_.to = 0;
  row_.offsetMin = {kControlMargin, kControlMargin};
  row_.offsetMax = {-kControlMargin, kControlMargin + kControlRowHeight};
  canvas_ = &ui_.AddCanvas();
  ui::LabelParts status;
  status.name = "Status";
  status.box = {{0, 1}, {1, 1}, {kControlMargin, -kStatusBottom}, {-kControlMargin, -kControlMargin}};
  status.color = engine::kWhite;
  status.fontSize = kStatusFontSize;
  status.backdrop = kStatusBand;
  status_ = &ui_.AddLabel(*canvas_, "", status);
}

ui::Button& DemoCanvas::AddButton(const std::string& name, const std::string& label) {
  return ui_.AddButton(name, *canvas_, row_.Slot(placed_++), label);
}

ui::Toggle& DemoCanvas::AddToggle(const std::string& name, const std::string& label, bool isOn) {
  return ui_.AddToggle(name, *canvas_, row_.Slot(placed_++), label, isOn);
}

void DemoCanvas::AddBack() {
  ui::Button& back = AddButton("Back", "Back");
  auto* loader = back.Owner().AddComponent<engine::SceneLoader>();
  // The call is bound by its name, with the launcher's scene name stored as its argument.
  back.onClick.AddPersistent(loader, "LoadScene", std::string(kLauncherScene));
}

}  // namespace tracking_demos
