// A video prop's first run on an Android phone below API level 29: frames and main-thread time per frame
// while the 50 MB shipped video is read and copied into the app data folder on the background worker.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/media/video_player.h"
#include "sparse_map_editor/video_player_agent.h"

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 64.0f;
// Shifting by 20 multiplies by 1,048,576, so this is 52,428,800 bytes.
constexpr std::size_t kVideoBytes = 50u << 20;

void BM_FramesWhileA50MbCopyIsWritten(benchmark::State& state) {
  // The random suffix keeps two runs on one machine from sharing a folder, which matters because
  // each run deletes its folder at the end.
  const fs::path root =
      fs::temp_directory_path() / ("armod-bench-video-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "shipped/SampleVideos");
  {
    // The inner block frees this buffer before the measured loop starts.
    std::vector<char> bytes(kVideoBytes);
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<char>(random());
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before an engine looks for it.
    std::ofstream(root / "shipped/SampleVideos/sample.mp4", std::ios::binary)
        .write(bytes.data(), bytes.size());
  }
  double frames = 0;
  double totalMs = 0;
  double worstMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, the copy left by the previous iteration would still be there and the next one
    // would not be a first run.
    fs::remove_all(root / "app");
    fs::create_directories(root / "app");
    engine::Engine engine;
    engine.Platform().SetPlatform(engine::RuntimePlatform::Android);
    engine.Platform().SetOsApiLevel(28);
    engine.SetAppDataFolder((root / "app").string());
    engine.SetShippedDataFolder((root / "shipped").string());
    auto& object = engine.CreateObject("Screen");
    object.AddComponent<media::VideoPlayer>();
    auto* agent = object.AddComponentWith<SpatialMap_SparseSpatialMap::VideoPlayerAgent>(
        [](SpatialMap_SparseSpatialMap::VideoPlayerAgent& a) {
          a.VideoInShippedData = "SampleVideos/sample.mp4";
          a.SetPlayable(false);  // random bytes are no video to decode
        });
    state.ResumeTiming();
    // The loop steps without sleeping, so the frame count shows how many steps fit into the copy,
    // not frames at 64 per second.
    while (!agent->Ready()) {
      const auto start = std::chrono::steady_clock::now();
      engine.Step(kFrame);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      totalMs += ms;
      worstMs = std::max(worstMs, ms);
      ++frames;
    }
    state.PauseTiming();
    engine.Shutdown();
    state.ResumeTiming();
  }
  fs::remove_all(root);
  // Averaged over iterations: 4,000 steps in 5 iterations report 800. The two times below stay
  // plain numbers, being a ratio over all frames and a maximum.
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["main_ms_per_frame"] = frames > 0 ? totalMs / frames : 0;
  state.counters["worst_frame_ms"] = worstMs;
}
BENCHMARK(BM_FramesWhileA50MbCopyIsWritten)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
