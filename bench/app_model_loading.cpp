// The model viewer with 20 models in the app data folder: StartAR to the last model's load report (with the
// main thread's processor time per model and its longest frame, so a busy machine does not count), against
// only reading the 20 archives and pictures;
// and a frame with 20 shown at once, against the same frame with none shown. Nothing is drawn on screen.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/include/armod/module.h"
#include "app/include/armod/simulated_device.h"
#include "bench/model_viewer_content.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/image_target.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/assets/archive_contents.h"
#include "platform/assets/archive_writer.h"
#include "platform/engine/engine.h"

namespace {

namespace fs = std::filesystem;
using armod::bench::Content;
using armod::bench::kFrame;
using armod::bench::kModels;
using armod::bench::ModelOf;
using armod::bench::Viewer;

// Processor time of the calling thread alone, in seconds.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The baseline: the bytes of the 20 archives and their pictures, each file read from disk in one go into a
// buffer of its size, as the file service reads a whole file.
void ReadArchivesAndPictures(benchmark::State& state) {
  const Content content(ModelOf(state));
  const engine::FileService files;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const fs::path& file : content.Files()) {
      const std::vector<std::uint8_t> all = files.ReadAllBytes(file.string());
      benchmark::DoNotOptimize(all.data());
      bytes += static_cast<std::int64_t>(all.size());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(ReadArchivesAndPictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// With `paced` each frame starts a 60th of a second after the one before, as on a phone, instead of at once.
void StartArToLastModelRuns(benchmark::State& state, bool paced) {
  const Content content(ModelOf(state));
  std::int64_t frames = 0;
  double workSeconds = 0;
  double longestFrame = 0;
  std::int64_t longestGap = 0;
  for (auto _ : state) {
    Viewer viewer(content);
    viewer.module.SendMessage("NativeMessageBridge", "StartAR");
    std::int64_t run = 0;
    int reported = 0;
    std::int64_t lastReport = 0;
    auto next = std::chrono::steady_clock::now();
    while (viewer.reports < kModels && run < 10000) {
      const double start = ThreadSeconds();
      viewer.module.Step(kFrame);
      const double seconds = ThreadSeconds() - start;
      workSeconds += seconds;
      longestFrame = std::max(longestFrame, seconds);
      ++run;
      // Frames from one load report to the next, after the first.
      if (viewer.reports > reported) {
        if (reported > 0) longestGap = std::max(longestGap, run - lastReport);
        reported = viewer.reports;
        lastReport = run;
      }
      if (paced) {
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
      } else {
        // Archive requests read on threads of their own; give them the processor between frames.
        std::this_thread::yield();
      }
    }
    frames += run;
  }
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["ms_per_model"] =
      benchmark::Counter(workSeconds * 1000 / kModels, benchmark::Counter::kAvgIterations);
  state.counters["longest_frame_ms"] = longestFrame * 1000;
  state.counters["longest_report_gap_frames"] = static_cast<double>(longestGap);
}

void StartArToLastModel(benchmark::State& state) {
  StartArToLastModelRuns(state, false);
}
BENCHMARK(StartArToLastModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same at 60 frames a second: whether every model reports on the frame after the one before.
void StartArToLastModelAt60Hz(benchmark::State& state) {
  StartArToLastModelRuns(state, true);
}
BENCHMARK(StartArToLastModelAt60Hz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// One frame of the AR scene with all 20 models loaded and `state.range(1)` of their pictures in view: with
// `state.range(2)` 0 shown in front of a still camera, with 1 placed side by side before a camera that sways
// a little every frame, so the simulated camera picture is drawn anew each frame. `engine_ms` is the frame
// without the simulator's drawing of its camera picture (`camera_ms`), which a real device does for free.
void FrameWithModelsShown(benchmark::State& state) {
  const Content content(ModelOf(state));
  Viewer viewer(content);
  ar::ArSystem::Of(viewer.module.Engine()).SetTrackingMode(ar::ImageTrackingMode::Oracle);
  if (!viewer.StartArAndLoadAll()) {
    state.SkipWithError("the models did not load");
    return;
  }
  std::set<std::string> pictures;
  for (const ar::ImageTarget* target : viewer.module.Engine().FindObjectsOfType<ar::ImageTarget>(true))
    if (!target->imageFileSource.name.empty()) pictures.insert(target->imageFileSource.name);
  ar::sim::DeviceSimulator& device = *armod::SimulatorsOf(viewer.module.Engine()).device;
  const bool moving = state.range(2) != 0;
  const engine::Quaternion facing = glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
  int shown = 0;
  for (const std::string& name : pictures) {
    if (shown == state.range(1)) break;
    if (moving) {
      // Five across, four down, half a metre ahead.
      const float x = (static_cast<float>(shown % 5) - 2) * 0.12f;
      const float y = (static_cast<float>(shown / 5) - 1.5f) * 0.1f;
      device.PlacePicture(name, {{x, y, 0.5f}, facing});
    } else {
      device.Show(name);
    }
    ++shown;
  }
  std::int64_t frame = 0;
  const auto sway = [&] {
    if (!moving) return;
    const float degrees = 0.2f * std::sin(static_cast<float>(++frame) * 0.1f);
    device.SetCameraPose({{0, 0, 0}, glm::angleAxis(glm::radians(degrees), engine::Vector3(0, 1, 0))});
  };
  for (int i = 0; i < 10; ++i) {
    sway();
    viewer.module.Step(kFrame);
  }
  const double drawingBefore = device.DrawingSeconds();
  const int drawsBefore = device.FreshDraws();
  double seconds = 0;
  for (auto _ : state) {
    sway();
    const auto start = std::chrono::steady_clock::now();
    viewer.module.Step(kFrame);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double camera = device.DrawingSeconds() - drawingBefore;
  state.counters["shown"] = shown;
  state.counters["camera_ms"] = benchmark::Counter(camera * 1000, benchmark::Counter::kAvgIterations);
  state.counters["engine_ms"] =
      benchmark::Counter((seconds - camera) * 1000, benchmark::Counter::kAvgIterations);
  state.counters["fresh_draws"] =
      benchmark::Counter(device.FreshDraws() - drawsBefore, benchmark::Counter::kAvgIterations);
}
BENCHMARK(FrameWithModelsShown)
    ->ArgNames({"engine_model", "shown", "moving"})
    ->Args({0, 0, 0})
    ->Args({0, kModels, 0})
    ->Args({1, 0, 0})
    ->Args({1, kModels, 0})
    ->Args({1, 0, 1})
    ->Args({1, kModels, 1})
    ->Unit(benchmark::kMillisecond);

// The tour's start: StartAR on the shipped content alone; the first three frames (medians over the runs),
// the longest of the first 60 over all runs, and the longest of the process's first run with its frame
// number: what a user meets, as only the first runs pay for first use of memory and libraries. With
// `paced` each frame starts a 60th of a second after the one before, as on a phone, so the work of other
// threads (archives, pictures) lands on the frames it lands on for a user.
void ShippedStartArFramesRuns(benchmark::State& state, bool paced) {
  const fs::path appData =
      fs::temp_directory_path() / ("armod-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(appData);
  std::vector<std::vector<double>> first(3);
  double longest = 0;
  double firstRunLongest = 0;
  std::size_t firstRunLongestFrame = 0;
  bool firstRun = true;
  for (auto _ : state) {
    armod::Config config;
    config.appDataFolder = appData.string();
    config.shippedDataFolder = ARMOD_SHIPPED_DATA_DIR;
    armod::Module module(config);
    module.SendMessage("NativeMessageBridge", "StartAR");
    auto next = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < 60; ++i) {
      const double start = ThreadSeconds();
      module.Step(kFrame);
      const double ms = (ThreadSeconds() - start) * 1000;
      if (i < first.size()) first[i].push_back(ms);
      longest = std::max(longest, ms);
      if (firstRun && ms > firstRunLongest) {
        firstRunLongest = ms;
        firstRunLongestFrame = i + 1;
      }
      if (paced) {
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
      } else {
        std::this_thread::yield();
      }
    }
    firstRun = false;
  }
  std::error_code ignored;
  fs::remove_all(appData, ignored);
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::sort(first[i].begin(), first[i].end());
    if (!first[i].empty())
      state.counters["frame" + std::to_string(i + 1) + "_ms"] = first[i][first[i].size() / 2];
  }
  state.counters["longest_ms"] = longest;
  state.counters["first_run_longest_ms"] = firstRunLongest;
  state.counters["first_run_longest_frame"] = static_cast<double>(firstRunLongestFrame);
}
void ShippedStartArFrames(benchmark::State& state) {
  ShippedStartArFramesRuns(state, false);
}
BENCHMARK(ShippedStartArFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same at 60 frames a second, where the models load and the search for their pictures starts within
// the 60 frames.
void ShippedStartArFramesAt60Hz(benchmark::State& state) {
  ShippedStartArFramesRuns(state, true);
}
BENCHMARK(ShippedStartArFramesAt60Hz)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
