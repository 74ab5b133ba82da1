// The resident memory of a headless drawn run with the log overlay on: after 200 frames and after 2,000,
// each frame logging a line and drawing a cube and the overlay's 21 lines. The later figure stays within
// 10 % of the earlier one when every frame is finished and the overlay's buffers are reused.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "capture/debug_test.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/physics/primitives.h"
#include "platform/render/renderer.h"

namespace {

namespace fs = std::filesystem;

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_DrawnFramesWithOverlay(benchmark::State& state) {
  std::random_device random;
  const fs::path folder = fs::temp_directory_path() / ("armod-bench-" + std::to_string(random()));
  fs::create_directories(folder);
  {
    engine::Engine engine;
    engine.SetAppDataFolder(folder.string());
    engine.GetScreen().SetSize(540, 960);
    engine.GetScreen().Apply();
    if (!engine.Service<render::Renderer>().Start()) {
      state.SkipWithError("no GL context on this machine");
      return;
    }
    engine::SceneObject& camera = engine.CreateObject("Camera");
    camera.GetTransform().SetPosition({0, 0, -5});
    camera.AddComponent<engine::Camera>();
    physics::CreatePrimitiveCube(engine);
    engine.CreateObject("DebugTest").AddComponent<DebugTest>();
    int frame = 0;
    const auto run = [&](int frames) {
      for (int i = 0; i < frames; ++i, ++frame) {
        engine.GetLog().Info("frame " + std::to_string(frame) + " drawn with the overlay");
        engine.Step(1.0f / 60);
      }
    };
    for (auto _ : state) {
      run(200);
      const double after200 = ResidentMegabytes();
      run(1800);
      const double after2000 = ResidentMegabytes();
      state.counters["resident_MB_200"] = after200;
      state.counters["resident_MB_2000"] = after2000;
      state.counters["growth_percent"] = (after2000 / after200 - 1) * 100;
    }
    engine.Shutdown();
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
BENCHMARK(BM_DrawnFramesWithOverlay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
