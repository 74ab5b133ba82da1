#pragma once
// The model viewer's content for benchmarks: an app data folder with 20 copies of one shipped model, and a
// module on it that counts the load reports.

#include <benchmark/benchmark.h>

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
#include "platform/engine/engine.h"

namespace armod::bench {

namespace fs = std::filesystem;
inline constexpr int kModels = 20;
inline constexpr float kFrame = 1 / 60.0f;

// An app data folder with kModels copies of one shipped model ("cube" or "engine"), each archive's template
// named after its model; removed when it goes.
class Content {
 public:
  explicit Content(const std::string& model)
      : root_(fs::temp_directory_path() / ("armod-bench-" + std::to_string(std::random_device{}()))) {
    const fs::path models = root_ / "ar_files" / "models";
    std::ifstream in(fs::path(ARMOD_SHIPPED_DATA_DIR) / model / model, std::ios::binary);
    const std::vector<std::uint8_t> zip((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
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
          // Stored or deflated as ar-pack packs them: models and pictures stored.
          const bool store = !entry.ends_with(".wav");
          entries.push_back({entry, bytes.ToVector(), store});
        }
      }
      assets::WriteArchiveFile((models / name / name).string(), entries);
      fs::copy_file(fs::path(ARMOD_SHIPPED_DATA_DIR) / model / (model + ".png"),
                    models / name / (name + ".png"));
      files_.push_back(models / name / name);
      files_.push_back(models / name / (name + ".png"));
      config["models"].push_back({{"modelName", name}, {"isLock", false}, {"md5", ""}});
    }
    std::ofstream(root_ / "ar_files" / "mivoArConfig.json") << config.dump();
  }
  ~Content() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& Root() const { return root_; }
  const std::vector<fs::path>& Files() const { return files_; }

 private:
  fs::path root_;
  std::vector<fs::path> files_;
};

inline const char* ModelOf(const benchmark::State& state) {
  return state.range(0) == 0 ? "cube" : "engine";
}

// A module on the content, its log counting load reports.
struct Viewer {
  explicit Viewer(const Content& content) : module(MakeConfig(content)) {
    module.Engine().GetLog().SetSink([this](engine::LogLevel, const std::string& text) {
      if (text.rfind("===== Zu3DModelLoadFinish:", 0) == 0) ++reports;
    });
  }
  static armod::Config MakeConfig(const Content& content) {
    armod::Config config;
    config.appDataFolder = content.Root().string();
    config.shippedDataFolder = ARMOD_SHIPPED_DATA_DIR;
    return config;
  }
  // Sends StartAR and steps frames until every model reported its load; false when they did not within
  // 10,000 frames.
  bool StartArAndLoadAll() {
    module.SendMessage("NativeMessageBridge", "StartAR");
    for (int i = 0; i < 10000 && reports < kModels; ++i) {
      module.Step(kFrame);
      std::this_thread::yield();
    }
    return reports >= kModels;
  }
  armod::Module module;
  int reports = 0;
};

}  // namespace armod::bench
