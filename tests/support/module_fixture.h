#pragma once
// Test fixture for the model viewer: an engine prepared as the module prepares it, the model viewer's
// content (or the entries a test names) copied into the shipped data folder, and helpers that run
// frames until the host sees something.

#include <filesystem>
#include <string>
#include <vector>

#include "app/module_setup.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/sim/device_simulator.h"
#include "tests/support/engine_fixture.h"

namespace armod::testing {

class ModuleTest : public EngineTest {
 protected:
  static constexpr const char* kBridge = "NativeMessageBridge";

  // What the model viewer reads from the shipped data folder: the content configuration and the
  // models it lists. StartAR loads every listed model, so a test that starts AR needs all of them.
  static std::vector<std::string> ModelViewerContent() {
    return {"mivoArConfig.json", "engine", "cube", "lockedcard"};
  }

  // With `sampleContent` the model viewer's content is copied into the shipped data folder first.
  explicit ModuleTest(bool sampleContent = true)
      : ModuleTest(sampleContent ? ModelViewerContent() : std::vector<std::string>{}) {}
  // Only these entries of the built shipped data folder ("mivoArConfig.json", "cube", "cube/cube.png",
  // "tracking_demos", ...), for a test that uses no more; none for an empty list. Each test copies its
  // own, so it may change them.
  explicit ModuleTest(const std::vector<std::string>& content) {
    for (const std::string& entry : content) {
      std::filesystem::create_directories((ShippedDataPath() / entry).parent_path());
      Copy(std::filesystem::path(ARMOD_SHIPPED_DATA_DIR) / entry, ShippedDataPath() / entry);
    }
  }

  static void Copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy(
        from, to,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }

  // Prepared lazily, so a test can change platform and folders first.
  ar::sim::DeviceSimulator& Sim() {
    if (!sim_) {
      sim_ = &PrepareEngine(Engine());
      // Scene tests check what the scripts do with what is tracked: the simulator says what that is, on
      // the frame a picture is shown. Recognition on the camera picture has tests of its own.
      ar::ArSystem::Of(Engine()).SetTrackingMode(ar::ImageTrackingMode::Oracle);
    }
    return *sim_;
  }

  void Host(std::string operation, std::optional<std::string> argument = {}) {
    Sim();
    SendHostMessage(kBridge, std::move(operation), std::move(argument));
  }

  // Steps frames until a log line after those seen so far contains `text`; false after `limit` frames.
  bool StepUntilLogged(const std::string& text, int limit = 600) {
    Sim();
    for (int i = 0; i <= limit; ++i) {
      const auto& lines = Logged();
      for (std::size_t k = seen_; k < lines.size(); ++k) {
        if (lines[k].text.find(text) != std::string::npos) {
          seen_ = k + 1;
          return true;
        }
      }
      if (i < limit) StepFrames();
    }
    return false;
  }

  void ClearLog() {
    ClearLogged();
    seen_ = 0;
  }

  // The log lines that contain `text`, in order.
  std::vector<std::string> LinesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& line : Logged()) {
      if (line.text.find(text) != std::string::npos) found.push_back(line.text);
    }
    return found;
  }

  // StartAR, then frames until the last of `models` has reported its load.
  void StartAndLoad(const std::vector<std::string>& models) {
    Host("StartAR");
    for (const auto& m : models) ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:" + m + " ")) << m;
    StepFrames(2);
  }

  // A tap at the screen's centre, where the simulator shows pictures.
  void TapCentre() {
    Tap({static_cast<float>(Engine().GetScreen().Width()) / 2,
         static_cast<float>(Engine().GetScreen().Height()) / 2});
  }

 private:
  ar::sim::DeviceSimulator* sim_ = nullptr;
  std::size_t seen_ = 0;
};

}  // namespace armod::testing
