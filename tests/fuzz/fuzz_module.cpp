// The module as a host drives it: a content configuration in the app data folder, then host messages.
// Input: the configuration's text, a NUL byte, then one line each ("StartAR", "ModelChanged cube",
// "CameraRecording", ...: a host message and a frame), "step N" to run N frames, "show NAME" or "hide NAME"
// to hold a target's picture before the simulated camera or take it away, and "tap" for a tap at the
// screen's centre. The shipped data is the built sample content without its largest model. Targets are
// tracked as the simulator places them, not recognised in the camera image: finding the pictures'
// features on every start of AR took most of an input's time, and recognition has its own tests. Inputs
// are capped at a few lines and frames, so one runs in a few milliseconds. Each input reaches some ten
// thousand edges, which makes libFuzzer's entropic schedule cost as much as the input itself: run this
// target with -entropic=0 (scripts/fuzz module 3600 -entropic=0 -jobs=3 -workers=3).

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "app/include/armod/module.h"
#include "app/include/armod/simulated_device.h"
#include "platform/ar/ar_system.h"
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

constexpr int kMaxLines = 12;
constexpr int kMaxStep = 5;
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
  engine::Engine& engine = module.Engine();
  ar::ArSystem::Of(engine).SetTrackingMode(ar::ImageTrackingMode::Oracle);
  ar::sim::DeviceSimulator& device = *armod::SimulatorsOf(engine).device;
  // A small camera image: drawing it at the phone's size would take most of each input's time.
  device.SetImageSize(kImageWidth, kImageHeight);
  const engine::Vector2 centre(static_cast<float>(engine.GetScreen().Width()) / 2,
                               static_cast<float>(engine.GetScreen().Height()) / 2);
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
    } else if (operation == "show" && argument) {
      device.Show(*argument);
      module.Step(1.0f / 30);
    } else if (operation == "hide" && argument) {
      device.Hide(*argument);
      module.Step(1.0f / 30);
    } else if (operation == "tap") {
      engine.GetInput().PressFinger(0, centre);
      module.Step(1.0f / 30);
      engine.GetInput().ReleaseFinger(0);
      module.Step(1.0f / 30);
    } else {
      module.SendMessage("NativeMessageBridge", operation, argument);
      module.Step(1.0f / 30);
    }
  }
  for (int i = 0; i < 5; ++i) module.Step(1.0f / 30);
  engine.Shutdown();
  return 0;
}
