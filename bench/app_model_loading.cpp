// From StartAR to the last model's load report, for 20 models in the app data folder.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/include/armod/module.h"
#include "platform/assets/archive_contents.h"
#include "platform/assets/archive_writer.h"

namespace {

namespace fs = std::filesystem;
constexpr int kModels = 20;

// An app data folder with kModels copies of the sample cube, each archive's template named after its model.
fs::path MakeContent() {
  const fs::path root = fs::temp_directory_path() / ("armod-bench-" + std::to_string(std::random_device{}()));
  const fs::path models = root / "ar_files" / "models";
  std::ifstream in(fs::path(ARMOD_SHIPPED_DATA_DIR) / "cube" / "cube", std::ios::binary);
  const std::vector<std::uint8_t> zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const assets::ArchiveContents contents = assets::ReadArchiveContents(zip);
  nlohmann::json config;
  config["models"] = nlohmann::json::array();
  for (int i = 0; i < kModels; ++i) {
    const std::string name = "model" + std::to_string(i);
    fs::create_directories(models / name);
    std::vector<assets::ArchiveEntry> entries;
    for (const auto& [entry, bytes] : contents.entries) {
      if (entry == "manifest.json") {
        auto manifest = nlohmann::json::parse(bytes.begin(), bytes.end());
        manifest["templates"][0]["name"] = "ImageTarget-" + name;
        const std::string text = manifest.dump();
        entries.push_back({entry, std::vector<std::uint8_t>(text.begin(), text.end()), false});
      } else {
        entries.push_back({entry, bytes, false});
      }
    }
    assets::WriteArchiveFile((models / name / name).string(), entries);
    fs::copy_file(fs::path(ARMOD_SHIPPED_DATA_DIR) / "cube" / "cube.png", models / name / (name + ".png"));
    config["models"].push_back({{"modelName", name}, {"isLock", false}, {"md5", ""}});
  }
  std::ofstream(root / "ar_files" / "mivoArConfig.json") << config.dump();
  return root;
}

void StartArToLastModel(benchmark::State& state) {
  const fs::path content = MakeContent();
  std::int64_t frames = 0;
  double workSeconds = 0;
  for (auto _ : state) {
    armod::Config config;
    config.appDataFolder = content.string();
    config.shippedDataFolder = ARMOD_SHIPPED_DATA_DIR;
    armod::Module module(config);
    int reports = 0;
    module.Engine().GetLog().SetSink([&](engine::LogLevel, const std::string& text) {
      if (text.rfind("===== Zu3DModelLoadFinish:", 0) == 0) ++reports;
    });
    module.SendMessage("NativeMessageBridge", "StartAR");
    std::int64_t run = 0;
    while (reports < kModels && run < 10000) {
      const auto start = std::chrono::steady_clock::now();
      module.Step(1 / 60.0f);
      workSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++run;
      // Archive requests read on a thread of their own; give it the processor between frames.
      std::this_thread::yield();
    }
    frames += run;
  }
  fs::remove_all(content);
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["ms_per_model"] =
      benchmark::Counter(workSeconds * 1000 / kModels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(StartArToLastModel)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
