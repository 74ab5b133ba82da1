// The sparse map editor on the simulated device: entering the main view with 300 stored maps of 20 props
// each (reading the metadata, making the cells, the first frame's pointer routing), a frame of a prop
// drag's hit test on a localised map of 10,000 points, a frame of sliding a selected prop along that map
// among 50 props, and the edit view's Save of 200 props.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/include/armod/module.h"
#include "app/include/armod/simulated_device.h"
#include "bench/module_folders.h"
#include "platform/ar/sim/map_service_simulator.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "sparse_map_editor/dragger.h"
#include "sparse_map_editor/edit_view_controller.h"
#include "sparse_map_editor/map_grid_controller.h"
#include "sparse_map_editor/map_meta_manager.h"
#include "sparse_map_editor/sparse_map_editor_scene.h"
#include "sparse_map_editor/view_manager.h"

namespace {

namespace fs = std::filesystem;
namespace editor = SpatialMap_SparseSpatialMap;
constexpr float kFrame = 1.0f / 64.0f;

// A module with empty folders of its own, removed when it goes.
class Editor {
 public:
  Editor() : module_(std::make_unique<armod::Module>(folders_.Config())) {}
  engine::Engine& Engine() { return module_->Engine(); }
  editor::ViewManager& Manager() { return *editor::ViewManager::Instance.Get(Engine()).Get(); }
  void Load() {
    Engine().LoadScene(std::string(editor::kSceneName));
    Step(3);
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) Engine().Step(kFrame);
  }
  // A stored map of `points` points in the map service, with its metadata file.
  editor::MapMeta Store(const std::string& name, int points, int props) {
    std::vector<engine::Vector3> cloud;
    for (int i = 0; i < points; ++i)
      cloud.emplace_back(0.01f * static_cast<float>(i % 100) - 0.5f,
                         0.01f * static_cast<float>(i / 100) - 0.5f, 2.0f);
    const std::string id = armod::SimulatorsOf(Engine()).mapService->AddMap(name, cloud);
    editor::MapMeta meta(ar::SparseSpatialMapInfo{id, name}, {});
    for (int i = 0; i < props; ++i)
      meta.Props.push_back({"Cube", {0.1f * static_cast<float>(i), 0, 1}, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f}});
    editor::MapMetaManager::Save(Engine(), meta);
    return meta;
  }

 private:
  armod::bench::ModuleFolders folders_;  // outlives the module, which writes in it
  std::unique_ptr<armod::Module> module_;
};

void EnterMainView(benchmark::State& state) {
  Editor e;
  const int maps = static_cast<int>(state.range(0));
  for (int i = 0; i < maps; ++i) {
    editor::MapMeta meta(ar::SparseSpatialMapInfo{"map_" + std::to_string(i), "Map " + std::to_string(i)},
                         {});
    for (int k = 0; k < 20; ++k)
      meta.Props.push_back({"Cube", {0.1f * static_cast<float>(k), 0, 1}, {0, 0, 0, 1}, {1, 1, 1}});
    editor::MapMetaManager::Save(e.Engine(), meta);
  }
  e.Load();
  engine::SceneObject* mainView = e.Engine().Find("MainView");
  auto* grid = e.Engine().FindObjectOfType<editor::MapGridController>();
  // A finger on the grid, so the frame routes a pointer through every cell.
  e.Engine().GetInput().PressFinger(0, {150, 1500});
  for (auto _ : state) {
    state.PauseTiming();
    mainView->SetActive(false);
    e.Step(1);
    state.ResumeTiming();
    e.Manager().LoadMainView();
    e.Engine().Step(kFrame);
  }
  state.counters["cells"] = static_cast<double>(grid->CellCount());
}
BENCHMARK(EnterMainView)->Arg(300)->Unit(benchmark::kMillisecond);

void HitTestOneFrame(benchmark::State& state) {
  Editor e;
  e.Store("Room", static_cast<int>(state.range(0)), 0);
  e.Load();
  auto* grid = e.Engine().FindObjectOfType<editor::MapGridController>();
  grid->Cells()[0]->OnPointerDown();
  e.Manager().LoadPreviewView();
  auto session = e.Manager().Session().Get();
  for (int i = 0; i < 600 && !session->MapWorker->LocalizedMap(); ++i) e.Step(1);
  std::optional<engine::Vector3> hit;
  for (auto _ : state) {
    e.Engine().Step(kFrame);
    hit = session->HitTestOne({0.5f, 0.5f});
    benchmark::DoNotOptimize(hit);
  }
  state.counters["points"] = static_cast<double>(session->MapWorker->LocalizedMap()->PointCloud().size());
  state.counters["hit"] = hit ? 1 : 0;
}
BENCHMARK(HitTestOneFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

// A frame of the edit view while one finger slides the selected prop along a localised map of 10,000
// points in surface mode, with 50 props in the map (a hit test and a move per frame); with 0 the same
// frame in free mode, where the gestures move the prop without a hit test, for comparison.
void SurfaceDragFrame(benchmark::State& state) {
  Editor e;
  const bool surface = state.range(0) != 0;
  constexpr int kProps = 50;
  editor::MapMeta stored = e.Store("Room", 10000, kProps);
  e.Load();
  e.Manager().SelectMaps({std::make_shared<editor::MapMeta>(stored)});
  e.Manager().LoadEditView();
  auto session = e.Manager().Session().Get();
  for (int i = 0; i < 600 && !(session->MapWorker->LocalizedMap() && session->Maps[0].Props.size() == kProps);
       ++i)
    e.Step(1);
  auto* dragger = e.Engine().FindObjectOfType<editor::Dragger>();
  dragger->SetMapSession(e.Manager().Session());
  dragger->SetFreeMove(!surface);
  engine::Input& input = e.Engine().GetInput();
  const float width = static_cast<float>(e.Engine().GetScreen().Width());
  const float height = static_cast<float>(e.Engine().GetScreen().Height());
  input.PressFinger(0, {width / 2, height / 2});
  e.Step(1);
  int frame = 0;
  for (auto _ : state) {
    input.MoveFinger(0, {width / 2 + static_cast<float>(frame % 2) * 20, height / 2});
    e.Engine().Step(kFrame);
    ++frame;
  }
  engine::SceneObject* selected = dragger->Selection();
  state.counters["points"] = static_cast<double>(session->MapWorker->LocalizedMap()->PointCloud().size());
  state.counters["props"] = static_cast<double>(session->Maps[0].Props.size());
  // The finger's first touch selects the prop under it; in surface mode it then stands on the map.
  state.counters["on_map"] = selected && selected->GetTransform().Position().z > 1.5f ? 1 : 0;
}
BENCHMARK(SurfaceDragFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Turning every live prop into a record and writing the metadata file.
void SaveProps(benchmark::State& state) {
  Editor e;
  const int props = static_cast<int>(state.range(0));
  editor::MapMeta stored = e.Store("Room", 1000, props);
  e.Load();
  e.Manager().SelectMaps({std::make_shared<editor::MapMeta>(stored)});
  e.Manager().LoadEditView();
  auto session = e.Manager().Session().Get();
  for (int i = 0; i < 600 && session->Maps[0].Props.size() < static_cast<std::size_t>(props); ++i) e.Step(1);
  editor::EditViewController& view = *e.Manager().EditView;
  for (auto _ : state) view.Save();
  state.counters["props"] = static_cast<double>(session->Maps[0].Meta->Props.size());
}
BENCHMARK(SaveProps)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
