#pragma once
// Test fixture: an engine of its own per test, temporary app data and shipped data folders, a fixed time
// step, and helpers to step frames, touch, click and send host messages.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace armod::testing {

// That date and time on the local clock of the process's time zone.
inline std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                       int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// A folder under the system's temp folder, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("armod-test-" + std::to_string(random()) + std::to_string(random()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct LoggedLine {
  engine::LogLevel level;
  std::string text;
  std::string stackTrace;
};

class EngineTest : public ::testing::Test {
 protected:
  static constexpr float kFrameSeconds = 1.0f / 64.0f;  // exact in binary, so engine time adds up exactly

  EngineTest() {
    std::filesystem::create_directories(AppDataPath());
    std::filesystem::create_directories(ShippedDataPath());
    engine_.SetAppDataFolder(AppDataPath().string());
    engine_.SetShippedDataFolder(ShippedDataPath().string());
    engine_.GetScreen().SetSize(1080, 1920);
    engine_.GetScreen().Apply();
    engine_.GetLog().AddListener(
        [this](const std::string& text, const std::string& stack, engine::LogLevel level) {
          logged_.push_back({level, text, stack});
        });
  }

  // Shuts the engine down while the derived fixture's members, which scripts may write to, still live.
  void TearDown() override { engine_.Shutdown(); }

  engine::Engine& Engine() { return engine_; }
  std::filesystem::path AppDataPath() const { return temp_.Path() / "app_data"; }
  std::filesystem::path ShippedDataPath() const { return temp_.Path() / "shipped_data"; }
  const TempFolder& Temp() const { return temp_; }

  // Plays a phone: absolute device paths land inside a device root in the temp folder, the app data folder
  // is the device's own path (by default the host app's, where the module's pictures land), and the shipped
  // data folder is reached at "/shipped" on the device.
  void SimulatePhone(engine::RuntimePlatform platform,
                     std::string appDataFolder = "/storage/emulated/0/Android/data/com.mivo.tandril/files") {
    const auto root = temp_.Path() / "device";
    std::filesystem::create_directories(root);
    std::error_code ignored;
    std::filesystem::create_directory_symlink(ShippedDataPath(), root / "shipped", ignored);
    engine_.Platform().SetPlatform(platform);
    engine_.Files().SetDeviceRoot(root);
    engine_.Files().CreateDirectory(appDataFolder);
    engine_.SetAppDataFolder(std::move(appDataFolder));
    engine_.SetShippedDataFolder("/shipped");
  }
  std::filesystem::path DeviceRoot() const { return temp_.Path() / "device"; }

  // Each frame first drains the engine's work on other threads (requests, the background worker, picture
  // decodes), so what a test sees after n frames does not depend on how busy the machine is.
  void StepFrames(int count = 1) {
    for (int i = 0; i < count; ++i) {
      Drain();
      engine_.Step(kFrameSeconds);
    }
  }

  // Waits, on condition variables, until no work of the engine is queued or running on another thread.
  // The time bound only catches a worker that hangs, and fails the test saying so.
  void Drain() {
    if (!engine_.WaitIdle(std::chrono::seconds(30)))
      ADD_FAILURE() << "work on another thread of the engine was still running after 30 s";
  }

  // Steps frames (each drained first) until `done` holds; false, with a failure naming `what`, if it
  // still does not after `maxFrames`.
  template <class F>
  bool StepUntil(F&& done, const std::string& what, int maxFrames = 1000) {
    for (int i = 0; i < maxFrames; ++i) {
      Drain();
      if (done()) return true;
      StepFrames();
    }
    Drain();
    if (done()) return true;
    ADD_FAILURE() << "still waiting for " << what << " after " << maxFrames << " frames";
    return false;
  }

  void PressFinger(int finger, engine::Vector2 position) { engine_.GetInput().PressFinger(finger, position); }
  void MoveFinger(int finger, engine::Vector2 position) { engine_.GetInput().MoveFinger(finger, position); }
  void ReleaseFinger(int finger) { engine_.GetInput().ReleaseFinger(finger); }
  // A one-finger tap: down on one frame, up on the next.
  void Tap(engine::Vector2 position, int finger = 0) {
    PressFinger(finger, position);
    StepFrames();
    ReleaseFinger(finger);
    StepFrames();
  }

  void SendHostMessage(std::string object, std::string operation, std::optional<std::string> argument = {}) {
    engine_.SendMessage(std::move(object), std::move(operation), std::move(argument));
  }

  const std::vector<LoggedLine>& Logged() const { return logged_; }
  std::vector<std::string> LoggedTexts(std::optional<engine::LogLevel> level = {}) const {
    std::vector<std::string> texts;
    for (const auto& line : logged_) {
      if (!level || line.level == *level) texts.push_back(line.text);
    }
    return texts;
  }
  void ClearLogged() { logged_.clear(); }

 private:
  TempFolder temp_;
  std::vector<LoggedLine> logged_;
  engine::Engine engine_;
};

}  // namespace armod::testing
