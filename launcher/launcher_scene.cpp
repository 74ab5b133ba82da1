#include "launcher/launcher_scene.h"

#include <string>

#include "capture/debug_test.h"
#include "launcher/main_scene.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace AllSamplesLauncher {

namespace {

constexpr int kLabelFontSize = 40;

ui::RectTransform& Place(engine::SceneObject& object, engine::Vector2 anchorMin, engine::Vector2 anchorMax) {
  auto* rect = object.AddComponent<ui::RectTransform>();
  rect->anchorMin = anchorMin;
  rect->anchorMax = anchorMax;
  rect->offsetMin = rect->offsetMax = engine::Vector2(0);
  return *rect;
}

engine::SceneObject& Group(engine::Engine& engine, std::string name, engine::SceneObject& parent,
                           engine::Vector2 anchorMin, engine::Vector2 anchorMax) {
  engine::SceneObject& group = engine.CreateObject(std::move(name), &parent.GetTransform());
  Place(group, anchorMin, anchorMax);
  return group;
}

// A white button named `name` with its name as the label; the i-th of `count` rows of its parent.
ui::Button& AddButton(engine::Engine& engine, std::string_view name, engine::SceneObject& parent, int row,
                      int count) {
  engine::SceneObject& object = engine.CreateObject(std::string(name), &parent.GetTransform());
  const float height = 1.0f / static_cast<float>(count);
  const float top = 1.0f - height * static_cast<float>(row);
  Place(object, {0.0f, top - height * 0.9f}, {1.0f, top});
  auto* image = object.AddComponentWith<ui::Image>([](ui::Image& i) { i.color = engine::kWhite; });
  engine::SceneObject& label = engine.CreateObject("Text", &object.GetTransform());
  Place(label, {0, 0}, {1, 1});
  label.AddComponentWith<ui::Text>([&](ui::Text& t) {
    t.text = std::string(name);
    t.fontSize = kLabelFontSize;
    t.raycastTarget = false;
  });
  return *object.AddComponentWith<ui::Button>([&](ui::Button& b) { b.targetGraphic = image; });
}

}  // namespace

const std::vector<Category>& Categories() {
  static const std::vector<Category> kCategories = {
      {"SparseSpatialMap", {"SpatialMap_SparseSpatialMap"}},
      {"MotionTracking", {"MotionTracking", "MotionTracking_ImageTarget"}},
      {"SurfaceTracking", {"SurfaceTracking", "SurfaceTracking_ImageTarget"}},
      {"MapBuilding", {"MapBuilding_Sparse", "MapBuilding_Sparse_Dense", "SpatialMap_Dense_BallGame"}},
      {"ImageTracking",
       {"ImageTracking_CloudRecognition", "ImageTracking_TargetOnTheFly", "ImageTracking_Video"}},
  };
  return kCategories;
}

void BuildScene(engine::Engine& engine, engine::Scene&) {
  engine::SceneObject& cameraObject = engine.CreateObject("Main Camera");
  cameraObject.SetTag(engine::Camera::kMainCameraTag);
  cameraObject.AddComponent<engine::Camera>();

  engine::SceneObject& canvas = engine.CreateObject("Canvas");
  canvas.AddComponent<ui::Canvas>();
  canvas.AddComponent<ui::RectTransform>();
  engine::SceneObject& categories = Group(engine, "Categories", canvas, {0.1f, 0.6f}, {0.9f, 0.95f});
  engine::SceneObject& panels = Group(engine, "Panels", canvas, {0.1f, 0.05f}, {0.9f, 0.55f});

  engine::SceneObject& mainObject = engine.CreateObject("MainScene");
  MainScene* main = mainObject.AddComponent<MainScene>();

  const auto& list = Categories();
  std::vector<engine::SceneObject*> panelObjects;
  for (const Category& category : list) {
    engine::SceneObject& panel = Group(engine, std::string(category.name) + "Panel", panels, {0, 0}, {1, 1});
    panel.SetActive(false);
    panelObjects.push_back(&panel);
    const int count = static_cast<int>(category.scenes.size());
    for (int i = 0; i < count; ++i) {
      const std::string scene(category.scenes[static_cast<std::size_t>(i)]);
      AddButton(engine, scene, panel, i, 3).onClick.AddPersistent(main, "OpenScene", scene);
    }
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    ui::Button& button =
        AddButton(engine, list[i].name, categories, static_cast<int>(i), static_cast<int>(list.size()));
    for (std::size_t k = 0; k < panelObjects.size(); ++k)
      button.onClick.AddPersistent(panelObjects[k], "SetActive", k == i);
    main->Buttons.emplace_back(&button);
  }

  engine.CreateObject("DebugTest").AddComponent<DebugTest>();
}

void AddLauncherScenes(engine::Engine& engine) {
  engine.AddSceneToBuild(std::string(kSceneName), BuildScene);
}

}  // namespace AllSamplesLauncher
