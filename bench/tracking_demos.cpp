// The tracking demos on the simulated device: a ball game frame with 30 balls on 400 mesh blocks, and a
// sparse map building frame and a drag's hit test with many points in view.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/include/armod/module.h"
#include "app/include/armod/simulated_device.h"
#include "bench/module_folders.h"
#include "platform/ar/dense_spatial_map_builder.h"
#include "platform/ar/map_system.h"
#include "platform/ar/sim/dense_mesh_simulator.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "tracking_demos/ball_game_ui_controller.h"

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 64.0f;

// A module with empty folders of its own, removed when it goes.
class Demo {
 public:
  Demo() : module_(std::make_unique<armod::Module>(folders_.Config())) {}
  engine::Engine& Engine() { return module_->Engine(); }
  ar::sim::DeviceSimulator& Sim() { return *armod::SimulatorsOf(module_->Engine()).device; }
  void Load(const std::string& scene) {
    Engine().LoadScene(scene);
    Step(3);
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) Engine().Step(kFrame);
  }
  void Tap(engine::Vector2 at) {
    Engine().GetInput().PressFinger(0, at);
    Step(1);
    Engine().GetInput().ReleaseFinger(0);
    Step(1);
  }

 private:
  armod::bench::ModuleFolders folders_;  // outlives the module, which writes in it
  std::unique_ptr<armod::Module> module_;
};

void BallGameFrame(benchmark::State& state) {
  Demo demo;
  auto& mesher =
      static_cast<ar::sim::DenseMeshSimulator&>(*ar::MappingSystem::Of(demo.Engine()).GetDenseMeshSource());
  mesher.SetMeshRange(30);
  mesher.AddFloor(-1, 10);  // 20 by 20 blocks of 0.5 m
  // High above the floor, looking straight down, the camera sees all of it at once.
  demo.Sim().SetCameraPose(ar::Pose{engine::Vector3(0, 10, 0), engine::EulerToQuaternion({90, 0, 0})});
  demo.Load("SpatialMap_Dense_BallGame");
  auto* game = demo.Engine().FindObjectOfType<SpatialMap_Dense_BallGame::UIController>();
  game->BallLifetime = 1e9f;
  for (int i = 0; i < 30; ++i)
    demo.Tap({540.0f + static_cast<float>(i % 6) * 60, 960.0f + static_cast<float>(i / 6) * 60});
  demo.Step(64);
  const auto blocks = demo.Engine().FindObjectOfType<ar::DenseSpatialMapBuilder>()->MeshBlocks().size();
  for (auto _ : state) demo.Engine().Step(kFrame);
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["balls"] = static_cast<double>(game->balls.size());
}
BENCHMARK(BallGameFrame)->Unit(benchmark::kMillisecond);

// The sparse demo with `count` points in view, all of them already in the map.
struct SparseDemo {
  explicit SparseDemo(int count) {
    auto& field = static_cast<ar::sim::PointField&>(*ar::MappingSystem::Of(demo.Engine()).GetPointSensor());
    field.ScatterInBox({-1.2f, -1.2f, 3}, {1.2f, 1.2f, 6}, count);
    demo.Load("MapBuilding_Sparse");
    map = demo.Engine().FindObjectOfType<ar::SparseSpatialMapWorker>()->LocalizedMap();
  }
  Demo demo;
  ar::SparseSpatialMap* map = nullptr;
};

void SparseBuildingFrame(benchmark::State& state) {
  SparseDemo sparse(static_cast<int>(state.range(0)));
  for (auto _ : state) sparse.demo.Engine().Step(kFrame);
  state.counters["points"] = static_cast<double>(sparse.map->PointCloud().size());
}
BENCHMARK(SparseBuildingFrame)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void SparseDragHitTest(benchmark::State& state) {
  SparseDemo sparse(static_cast<int>(state.range(0)));
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = sparse.map->HitTest({0.5f, 0.5f}).size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["points"] = static_cast<double>(sparse.map->PointCloud().size());
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(SparseDragHitTest)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
