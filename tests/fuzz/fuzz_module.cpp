// The module as a host drives it: a content configuration in the app data folder, then host messages.
// Input: the configuration's text, a NUL byte, then one message a line ("StartAR", "ModelChanged cube",
// "CameraRecording", ...) or "step N" to run N frames. The shipped data is the built sample content
// without its largest model, so an input runs in a few milliseconds.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "app/include/armod/module.h"
#include "app/include/armod/simulated_device.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/engine.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path root;
  fs::path appData;
  fs::path shipped;
  Folders() {
    root = fs::temp_directory_path() / ("armod-fuzz-module-" + std::to_string(::getpid()));
    appData = root / "app_data";
    shipped = root / "shipped";
    fs::remove_all(root);
    fs::create_directories(shipped);
    for (const auto& entry : fs::directory_iterator(ARMOD_SHIPPED_DATA_DIR)) {
      if (entry.path().filename() == "engine") continue;
      fs::copy(entry.path(), shipped / entry.path().filename(), fs::copy_options::recursive);
    }
  }
  ~Folders() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

constexpr int kMaxLines = 32;
constexpr int kMaxStep = 30;
constexpr int kImageWidth = 160;
constexpr int kImageHeight = 120;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Folders folders;
  const std::string_view input = armod::fuzz::Text(data, size);
  const std::size_t split = std::min(input.find('\0'), input.size());
  std::error_code ignored;
  fs::remove_all(folders.appData, ignored);
  fs::create_directories(folders.appData / "ar_files");
  {
    std::ofstream config(folders.appData / "ar_files" / "mivoArConfig.json", std::ios::binary);
    config.write(input.data(), static_cast<std::streamsize>(split));
  }

  armod::Config config;
  config.appDataFolder = folders.appData.string();
  config.shippedDataFolder = folders.shipped.string();
  armod::Module module(config);
  // A small camera image: the picture tracking behind every frame has its own tests, and at the phone's
  // size it would take most of each input's time.
  armod::SimulatorsOf(module.Engine()).device->SetImageSize(kImageWidth, kImageHeight);
  std::string_view rest = split < input.size() ? input.substr(split + 1) : std::string_view();
  for (int line = 0; line < kMaxLines && !rest.empty(); ++line) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view text = rest.substr(0, end);
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    const std::size_t space = text.find(' ');
    const std::string operation(text.substr(0, space));
    std::optional<std::string> argument;
    if (space != std::string_view::npos) argument = std::string(text.substr(space + 1));
    if (operation == "step") {
      int frames = 1;
      if (argument) frames = std::clamp(std::atoi(argument->c_str()), 0, kMaxStep);
      for (int i = 0; i < frames; ++i) module.Step(1.0f / 30);
    } else {
      module.SendMessage("NativeMessageBridge", operation, argument);
      module.Step(1.0f / 30);
    }
  }
  for (int i = 0; i < 5; ++i) module.Step(1.0f / 30);
  module.Engine().Shutdown();
  return 0;
}
