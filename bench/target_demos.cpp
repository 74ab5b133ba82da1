// The image target demos: the cloud recognition scene's start with 20 cached targets of 640x480, and the
// end-of-frame work of a photo at 1080x1920 (read the screen region, encode, write, make the target).

#include <benchmark/benchmark.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/include/armod/module.h"
#include "bench/module_folders.h"
#include "platform/ar/target.h"
#include "platform/ar/target_file.h"
#include "platform/engine/engine.h"
#include "target_demos/cloud_recognizer_sample.h"
#include "target_demos/target_demo_scenes.h"
#include "target_demos/target_on_the_fly_sample.h"

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 64.0f;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Empty folders of their own, removed when they go, and a configuration for a demo scene in them.
class Folders : public armod::bench::ModuleFolders {
 public:
  armod::Config ConfigFor(const std::string& scene) const {
    armod::Config config = Config();
    config.startScene = scene;
    config.cloudService.serverAddress = "sim://cloud-recognition";
    return config;
  }
};

// A picture with detail for the features: a pattern of blocks.
ar::Image Pattern(int width, int height, unsigned seed) {
  ar::Image picture(width, height);
  std::mt19937 random(seed);
  for (int by = 0; by < height; by += 16) {
    for (int bx = 0; bx < width; bx += 16) {
      const auto value = static_cast<std::uint8_t>(random());
      for (int y = by; y < std::min(by + 16, height); ++y) {
        for (int x = bx; x < std::min(bx + 16, width); ++x) {
          std::uint8_t* p = picture.Pixel(x, y);
          p[0] = value;
          p[1] = static_cast<std::uint8_t>(value * 3);
          p[2] = static_cast<std::uint8_t>(255 - value);
        }
      }
    }
  }
  return picture;
}

void CloudStartWithTwentyCachedTargets(benchmark::State& state) {
  Folders folders;
  const fs::path cache = folders.App() / "CloudRecognizerSample";
  fs::create_directories(cache);
  for (int i = 0; i < 20; ++i) {
    const ar::Target target("cached-" + std::to_string(i), "picture" + std::to_string(i),
                            Pattern(640, 480, i), 0.1f);
    const std::vector<std::uint8_t> bytes = ar::EncodeTargetFile(target);
    std::ofstream(cache / ("cached-" + std::to_string(i) + ".etd"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  double mainThread = 0;
  double frames = 0;
  for (auto _ : state) {
    const double started = ThreadSeconds();
    armod::Module module(folders.ConfigFor(target_demos::kCloudRecognitionScene));
    auto* sample = module.Engine().FindObjectOfType<ImageTracking_CloudRecognition::CloudRecognizerSample>();
    int stepped = 0;
    while (sample->loadedCloudTargetUids.size() < 20 && stepped < 1000) {
      module.Step(kFrame);
      ++stepped;
    }
    mainThread += ThreadSeconds() - started;
    frames += stepped;
    if (sample->loadedCloudTargetUids.size() < 20) state.SkipWithError("the cached targets did not all load");
    state.PauseTiming();
    module.Engine().WaitIdle(std::chrono::seconds(60));
    state.ResumeTiming();
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["main_thread_ms"] =
      benchmark::Counter(mainThread * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(CloudStartWithTwentyCachedTargets)->Unit(benchmark::kMillisecond)->Iterations(5);

// One frame of the scene with nothing pressed, and one in which a photo is taken at its end.
void TargetOnTheFlyFrame(benchmark::State& state) {
  const bool photo = state.range(0) != 0;
  Folders folders;
  armod::Config config = folders.ConfigFor(target_demos::kTargetOnTheFlyScene);
  config.screenWidth = 1080;
  config.screenHeight = 1920;
  armod::Module module(config);
  module.Step(kFrame);
  auto* sample = module.Engine().FindObjectOfType<ImageTracking_TargetOnTheFly::TargetOnTheFlySample>();
  for (auto _ : state) {
    if (photo) sample->StartCreateTarget();
    module.Step(kFrame);
    state.PauseTiming();
    if (photo) {
      sample->ClearAllTarget();
      module.Step(kFrame);
    }
    state.ResumeTiming();
  }
}
BENCHMARK(TargetOnTheFlyFrame)->Arg(0)->Arg(1)->ArgNames({"photo"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
