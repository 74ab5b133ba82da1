#pragma once
// The editor's scene on the simulated device, with helpers to press its controls by name, scan a map and
// store maps as if they had been hosted earlier.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/include/armod/simulated_device.h"
#include "platform/ar/message_popup.h"
#include "platform/ar/sim/map_service_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "sparse_map_editor/create_view_controller.h"
#include "sparse_map_editor/edit_view_controller.h"
#include "sparse_map_editor/map_grid_controller.h"
#include "sparse_map_editor/map_meta_manager.h"
#include "sparse_map_editor/sparse_map_editor_scene.h"
#include "sparse_map_editor/view_manager.h"
#include "tests/support/module_fixture.h"

namespace SpatialMap_SparseSpatialMap::testing {

class EditorTest : public armod::testing::ModuleTest {
 protected:
  // The prop pictures and the video clip that the scene's prop templates use.
  EditorTest() : ModuleTest({"sparse_map_editor", "SampleVideos"}) {}

  void Load() {
    Sim();
    Engine().LoadScene(std::string(kSceneName));
    StepFrames(2);
  }

  ViewManager& Manager() {
    ViewManager* manager = ViewManager::Instance.Get(Engine()).Get();
    if (!manager) throw std::runtime_error("no view manager");
    return *manager;
  }
  CreateViewController& CreateView() { return *Manager().CreateView; }
  MapGridController& Grid() { return *Engine().FindObjectOfType<MapGridController>(true); }

  // A shown object by a path of names joined by "/", each after the first searched among the descendants
  // of the one before; "=TEXT" is the first child whose label reads TEXT (a map cell by its map's name).
  engine::SceneObject* Find(const std::string& path) {
    engine::SceneObject* at = nullptr;
    std::size_t start = 0;
    while (start <= path.size()) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      const std::string part = path.substr(start, end - start);
      start = end + 1;
      if (!at) {
        at = Engine().Find(part);
      } else if (part.starts_with('=')) {
        engine::SceneObject* found = nullptr;
        for (int i = 0; i < at->GetTransform().ChildCount() && !found; ++i) {
          engine::SceneObject& child = at->GetTransform().GetChild(i).Owner();
          const auto* label = child.GetComponentInChildren<ui::Text>();
          if (child.ActiveInHierarchy() && label && label->text == part.substr(1)) found = &child;
        }
        at = found;
      } else {
        engine::Transform* child = at->GetTransform().Find(part);
        at = child && child->Owner().ActiveInHierarchy() ? &child->Owner() : nullptr;
      }
      if (!at) return nullptr;
    }
    return at;
  }
  engine::SceneObject& Object(const std::string& path) {
    engine::SceneObject* object = Find(path);
    if (!object) throw std::runtime_error("no shown object " + path);
    return *object;
  }
  template <class T>
  T& Get(const std::string& path) {
    T* component = Object(path).GetComponent<T>();
    if (!component) throw std::runtime_error(path + " lacks the component");
    return *component;
  }
  bool Shown(const std::string& path) { return Find(path) != nullptr; }
  bool Usable(const std::string& path) { return Get<ui::Selectable>(path).IsInteractable(); }
  std::string TextOf(const std::string& path) { return Get<ui::Text>(path).text; }
  engine::Vector2 CentreOf(const std::string& path) {
    return Get<ui::RectTransform>(path).ScreenRect().Center();
  }
  void Press(const std::string& path) { Tap(CentreOf(path)); }
  engine::Vector2 ScreenCentre() {
    return {static_cast<float>(Engine().GetScreen().Width()) / 2,
            static_cast<float>(Engine().GetScreen().Height()) / 2};
  }

  ar::sim::PointField& Points() { return *armod::SimulatorsOf(Engine()).points; }
  ar::sim::MapServiceSimulator& Service() { return *armod::SimulatorsOf(Engine()).mapService; }

  // A square of points two metres in front of the camera, `count` of them.
  void AddPointsInView(int count) {
    std::vector<engine::Vector3> points;
    for (int i = 0; i < count; ++i)
      points.emplace_back(0.05f * static_cast<float>(i % 10) - 0.25f,
                          0.05f * static_cast<float>(i / 10) - 0.25f, 2.0f);
    Points().AddPoints(points);
  }

  // A map stored in the map service and its metadata file, as an earlier session left them.
  MapMeta StoreMap(const std::string& name, std::vector<MapMeta::PropInfo> props = {}) {
    Sim();
    std::vector<engine::Vector3> points;
    for (int i = 0; i < 100; ++i)
      points.emplace_back(0.04f * static_cast<float>(i % 10) - 0.2f,
                          0.04f * static_cast<float>(i / 10) - 0.2f, 2.0f);
    const std::string id = Service().AddMap(name, points);
    MapMeta meta(ar::SparseSpatialMapInfo{id, name}, std::move(props));
    EXPECT_TRUE(MapMetaManager::Save(Engine(), meta));
    return meta;
  }

  // From the main view: opens the create view and scans until Save is usable.
  void Scan() {
    Press("Create");
    AddPointsInView(50);
    StepUntil([&] { return Shown("SaveButton") && Usable("SaveButton"); }, "Save to become usable");
  }
  // Scans and opens the upload popup at full size.
  void OpenUpload() {
    Scan();
    Press("SaveButton");
    StepFrames(15);
  }

  std::vector<ar::MessagePopup::Message> Popups() {
    const auto& queued = ar::MessagePopup::Of(Engine()).Queued();
    return {queued.begin(), queued.end()};
  }
  int PopupsWith(const std::string& text) {
    int count = 0;
    for (const auto& m : Popups()) count += m.text.find(text) != std::string::npos;
    return count;
  }
  bool StepUntilPopup(const std::string& text, int frames = 1000) {
    return StepUntil([&] { return PopupsWith(text) > 0; }, "the popup " + text, frames);
  }

  std::filesystem::path MetaFolder() const { return AppDataPath() / "SparseSpatialMap"; }
  int MetaFiles() const {
    if (!std::filesystem::exists(MetaFolder())) return 0;
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(MetaFolder()),
                                          std::filesystem::directory_iterator()));
  }
};

}  // namespace SpatialMap_SparseSpatialMap::testing
