// The log overlay's cost per frame with 100 information lines a frame: the main-thread time of its handler
// (on top of the log itself) and of the one write to its file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "capture/debug_test.h"
#include "platform/engine/engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLinesPerFrame = 100;

// An engine with its own app data folder, with or without the overlay.
class OverlayWorld {
 public:
  explicit OverlayWorld(bool overlay) {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("armod-bench-" + std::to_string(random()));
    fs::create_directories(folder_);
    engine_.SetAppDataFolder(folder_.string());
    if (overlay) engine_.CreateObject("DebugTest").AddComponent<DebugTest>();
    engine_.Step(0.016f);
    for (int i = 0; i < kLinesPerFrame; ++i)
      lines_.push_back("Zu3DModelLoadFinish:model_" + std::to_string(i) + " 0");
  }
  ~OverlayWorld() {
    engine_.Shutdown();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void LogLines() {
    for (const std::string& line : lines_) engine_.GetLog().Info(line);
  }
  void Step() { engine_.Step(0.016f); }

 private:
  fs::path folder_;
  engine::Engine engine_;
  std::vector<std::string> lines_;
};

// The 100 lines as the main thread logs them: the log alone, or the log and the overlay's handler.
void LogLines(benchmark::State& state, bool overlay) {
  OverlayWorld world(overlay);
  for (auto _ : state) {
    world.LogLines();
    state.PauseTiming();
    world.Step();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLinesPerFrame);
}
BENCHMARK_CAPTURE(LogLines, without_overlay, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LogLines, with_overlay_handler, true)->Unit(benchmark::kMicrosecond);

// The frame after the 100 lines: empty without the overlay; with it, the one write of the 200 entries.
void FrameAfterLines(benchmark::State& state, bool overlay) {
  OverlayWorld world(overlay);
  for (auto _ : state) {
    state.PauseTiming();
    world.LogLines();
    state.ResumeTiming();
    world.Step();
  }
}
BENCHMARK_CAPTURE(FrameAfterLines, without_overlay, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FrameAfterLines, with_overlay_write, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
