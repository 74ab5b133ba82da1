#pragma once
// Empty app data and shipped data folders for a benchmark's module, under the system's temp folder and
// removed with everything in them when the object goes.

#include <filesystem>
#include <random>
#include <string>

#include "app/include/armod/module.h"

namespace armod::bench {

class ModuleFolders {
 public:
  ModuleFolders()
      : root_(std::filesystem::temp_directory_path() /
              ("armod-bench-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(App());
    std::filesystem::create_directories(Shipped());
  }
  ModuleFolders(const ModuleFolders&) = delete;
  ModuleFolders& operator=(const ModuleFolders&) = delete;
  ~ModuleFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path App() const { return root_ / "app"; }
  std::filesystem::path Shipped() const { return root_ / "shipped"; }
  // A configuration whose module keeps its data in these folders.
  armod::Config Config() const {
    armod::Config config;
    config.appDataFolder = App().string();
    config.shippedDataFolder = Shipped().string();
    return config;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace armod::bench
