/*
 * Builds the launcher from one table: each category becomes a panel of scene buttons and a
 * category button that shows its own panel and hides the others. Clicks are stored as persistent
 * actions that name an operation, "OpenScene" on MainScene or "SetActive" on a panel. The panels
 * are made first, because each category button needs the full list of them.
 */
#include "launcher/launcher_scene.h"

#include <string>

#include "capture/debug_test.h"
#include "launcher/main_scene.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_builder.h"

namespace AllSamplesLauncher {

namespace {

constexpr int kLabelFontSize = 40;
// The buttons of a group stack from its top, each leaving a tenth of its share free below it.
constexpr int kRowsPerGroup = 3;

ui::SlotRow Rows(int count) {
  ui::SlotRow rows;
  rows.count = count;
  rows.direction = ui::SlotRow::Direction::Down;
  // For five rows this is 0.1 / 5 = 0.02 of the group, a tenth of one row's 0.2.
  rows.trailing = 0.1f / static_cast<float>(count);
  return rows;
}

}  // namespace

// MainScene looks for a button named "SparseSpatialMap" as the first choice, so renaming that
// category must be matched there.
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

  ui::UiBuilder ui(engine, {.fontSize = kLabelFontSize});
  engine::SceneObject& canvas = ui.AddCanvas();
  engine::SceneObject& categories = ui.AddRect("Categories", canvas, {{0.1f, 0.6f}, {0.9f, 0.95f}});
  engine::SceneObject& panels = ui.AddRect("Panels", canvas, {{0.1f, 0.05f}, {0.9f, 0.55f}});

  engine::SceneObject& mainObject = engine.CreateObject("MainScene");
  MainScene* main = mainObject.AddComponent<MainScene>();

  const auto& list = Categories();
  std::vector<engine::SceneObject*> panelObjects;
  for (const Category& category : list) {
    engine::SceneObject& panel = ui.AddRect(std::string(category.name) + "Panel", panels);
    panel.SetActive(false);
    panelObjects.push_back(&panel);
    const int count = static_cast<int>(category.scenes.size());
    for (int i = 0; i < count; ++i) {
      const std::string scene(category.scenes[static_cast<std::size_t>(i)]);
      // The panel is cut into three rows whatever its count, so a lone button is as tall as one of
      // three. A category with more scenes than that needs a larger kRowsPerGroup.
      ui.AddButton(scene, panel, Rows(kRowsPerGroup).Slot(i), scene)
          .onClick.AddPersistent(main, "OpenScene", scene);
    }
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string name(list[i].name);
    ui::Button& button =
        ui.AddButton(name, categories, Rows(static_cast<int>(list.size())).Slot(static_cast<int>(i)), name);
    // One action for each panel, true only at the button's own index: the second of five sends
    // false, true, false, false, false.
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
