#include "tracking_demos/demo_scene_parts.h"

#include "platform/engine/scene_loader.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "tracking_demos/tracking_demo_scenes.h"

namespace tracking_demos {

namespace {

// The one row of controls along the bottom of the screen, in pixels.
constexpr float kControlRowHeight = 160;
constexpr float kControlMargin = 16;

ui::Text& AddLabel(engine::Engine& engine, engine::SceneObject& parent, const std::string& text) {
  auto& object = engine.CreateObject("Text", &parent.GetTransform());
  AddRect(object, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  return *object.AddComponentWith<ui::Text>([&](ui::Text& t) {
    t.text = text;
    t.raycastTarget = false;
  });
}

}  // namespace

ui::RectTransform& AddRect(engine::SceneObject& object, engine::Vector2 anchorMin, engine::Vector2 anchorMax,
                           engine::Vector2 offsetMin, engine::Vector2 offsetMax) {
  return *object.AddComponentWith<ui::RectTransform>([&](ui::RectTransform& r) {
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.offsetMin = offsetMin;
    r.offsetMax = offsetMax;
  });
}

DemoCanvas::DemoCanvas(engine::Engine& engine, int controls) : engine_(engine), controls_(controls) {
  canvas_ = &engine.CreateObject("Canvas");
  canvas_->AddComponent<ui::Canvas>();
  canvas_->AddComponent<ui::RectTransform>();
  auto& status = engine.CreateObject("Status", &canvas_->GetTransform());
  AddRect(status, {0, 1}, {1, 1}, {kControlMargin, -720}, {-kControlMargin, -kControlMargin});
  status_ = status.AddComponentWith<ui::Text>([](ui::Text& t) {
    t.raycastTarget = false;
    t.color = engine::kWhite;
  });
}

ui::Button& DemoCanvas::AddButton(const std::string& name, const std::string& label) {
  engine::SceneObject& object = NextControl(name);
  auto* image = object.AddComponent<ui::Image>();
  AddLabel(engine_, object, label);
  return *object.AddComponentWith<ui::Button>([&](ui::Button& b) { b.targetGraphic = image; });
}

ui::Toggle& DemoCanvas::AddToggle(const std::string& name, const std::string& label, bool isOn) {
  engine::SceneObject& object = NextControl(name);
  auto* image = object.AddComponent<ui::Image>();
  auto& mark = engine_.CreateObject("Checkmark", &object.GetTransform());
  AddRect(mark, {0, 0}, {0, 1}, {12, 12}, {60, -12});
  auto* check = mark.AddComponentWith<ui::Image>([](ui::Image& i) {
    i.color = engine::Color{0.2f, 0.7f, 0.3f, 1};
    i.raycastTarget = false;
  });
  AddLabel(engine_, object, label);
  return *object.AddComponentWith<ui::Toggle>([&](ui::Toggle& t) {
    t.targetGraphic = image;
    t.graphic = check;
    t.SetIsOnWithoutNotify(isOn);
  });
}

void DemoCanvas::AddBack() {
  ui::Button& back = AddButton("Back", "Back");
  auto* loader = back.Owner().AddComponent<engine::SceneLoader>();
  back.onClick.AddPersistent(loader, "LoadScene", std::string(kLauncherScene));
}

engine::SceneObject& DemoCanvas::NextControl(const std::string& name) {
  auto& object = engine_.CreateObject(name, &canvas_->GetTransform());
  const float from = static_cast<float>(placed_) / static_cast<float>(controls_);
  const float to = static_cast<float>(placed_ + 1) / static_cast<float>(controls_);
  ++placed_;
  AddRect(object, {from, 0}, {to, 0}, {kControlMargin, kControlMargin},
          {-kControlMargin, kControlMargin + kControlRowHeight});
  return object;
}

}  // namespace tracking_demos
