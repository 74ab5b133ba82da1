// Cost of the UI hit test and of one frame's pointer routing over a screen full of grid cells, against a
// plain scan of as many precomputed rectangles and an idle frame of an engine without UI; and of building
// and tearing down such a grid, which grows with its cells alone (10x the cells within 15x the time).

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_service.h"

namespace {

// A canvas with one grid of `cells` buttons, each with a label.
void BuildGrid(engine::Engine& engine, int cells) {
  engine::SceneObject& canvas = engine.CreateObject("Canvas");
  canvas.AddComponent<ui::Canvas>();
  canvas.AddComponent<ui::RectTransform>();
  engine::SceneObject& grid = engine.CreateObject("Grid", &canvas.GetTransform());
  auto* rect = grid.AddComponent<ui::RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->offsetMin = rect->offsetMax = {0, 0};
  auto* layout = grid.AddComponent<ui::GridLayoutGroup>();
  layout->cellSize = {100, 50};
  layout->spacing = {8, 8};
  for (int i = 0; i < cells; ++i) {
    engine::SceneObject& cell = engine.CreateObject("Cell", &grid.GetTransform());
    cell.AddComponent<ui::RectTransform>();
    auto* image = cell.AddComponent<ui::Image>();
    cell.AddComponent<ui::Button>()->targetGraphic = image;
    engine::SceneObject& label = engine.CreateObject("Text", &cell.GetTransform());
    auto* labelRect = label.AddComponent<ui::RectTransform>();
    labelRect->anchorMin = {0, 0};
    labelRect->anchorMax = {1, 1};
    labelRect->offsetMin = labelRect->offsetMax = {0, 0};
    label.AddComponent<ui::Text>()->raycastTarget = false;
  }
  engine.Step(1.0f / 60);
}

// Building a grid and its first frame, then its teardown: each cell's button joins the UI's live list
// as it is enabled and leaves it as it goes.
void BM_BuildGrid(benchmark::State& state) {
  for (auto _ : state) {
    engine::Engine engine;
    BuildGrid(engine, static_cast<int>(state.range(0)));
    state.PauseTiming();
    engine.Shutdown();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildGrid)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TearDownGrid(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<engine::Engine>();
    BuildGrid(*engine, static_cast<int>(state.range(0)));
    state.ResumeTiming();
    engine->Shutdown();
    engine.reset();
  }
}
BENCHMARK(BM_TearDownGrid)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RaycastAll(benchmark::State& state) {
  engine::Engine engine;
  BuildGrid(engine, static_cast<int>(state.range(0)));
  auto& ui = engine.Service<ui::UiService>();
  for (auto _ : state) benchmark::DoNotOptimize(ui.RaycastAll({540, 1000}));
}
BENCHMARK(BM_RaycastAll)->Arg(20)->Arg(100)->Arg(300)->Arg(1000);

// A hit test over rectangles worked out once, as pointer routing keeps them through a frame.
void BM_RaycastKeptLayout(benchmark::State& state) {
  engine::Engine engine;
  BuildGrid(engine, static_cast<int>(state.range(0)));
  const ui::ScreenLayout layout = engine.Service<ui::UiService>().Layout();
  for (auto _ : state) benchmark::DoNotOptimize(layout.RaycastAll({540, 1000}));
}
BENCHMARK(BM_RaycastKeptLayout)->Arg(1000);

// The floor of a hit test: which of `cells` rectangles, worked out beforehand, hold the point.
void BM_PlainRectScan(benchmark::State& state) {
  std::vector<ui::Rect> rects;
  for (int i = 0; i < state.range(0); ++i)
    rects.push_back({static_cast<float>(i % 10) * 108, static_cast<float>(i / 10) * 58, 100, 50});
  std::vector<const ui::Rect*> hits;
  for (auto _ : state) {
    hits.clear();
    for (auto it = rects.rbegin(); it != rects.rend(); ++it) {
      if (it->Contains({540, 1000})) hits.push_back(&*it);
    }
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_PlainRectScan)->Arg(1000);

// A frame in which nothing moves: the mouse rests over the grid.
void BM_IdleFrame(benchmark::State& state) {
  engine::Engine engine;
  if (state.range(0) > 0) BuildGrid(engine, static_cast<int>(state.range(0)));
  engine.GetInput().SetMousePosition({540, 1000});
  engine.Step(1.0f / 60);
  for (auto _ : state) engine.Step(1.0f / 60);
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(1000);

// A frame in which the mouse moves over the grid, so the hover changes.
void BM_FrameWithMouseMove(benchmark::State& state) {
  engine::Engine engine;
  BuildGrid(engine, static_cast<int>(state.range(0)));
  float x = 0;
  for (auto _ : state) {
    x = x > 1000 ? 0 : x + 7;
    engine.GetInput().SetMousePosition({x, 1000});
    engine.Step(1.0f / 60);
  }
}
BENCHMARK(BM_FrameWithMouseMove)->Arg(1000);

void BM_FrameWithTap(benchmark::State& state) {
  engine::Engine engine;
  BuildGrid(engine, static_cast<int>(state.range(0)));
  bool down = false;
  for (auto _ : state) {
    if (down) {
      engine.GetInput().ReleaseFinger(0);
    } else {
      engine.GetInput().PressFinger(0, {540, 1000});
    }
    down = !down;
    engine.Step(1.0f / 60);
  }
}
BENCHMARK(BM_FrameWithTap)->Arg(20)->Arg(100)->Arg(300)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
