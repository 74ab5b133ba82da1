#pragma once
// The AR module for a C++ host: the engine with the module's scenes, its folders, platform and device.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/engine.h"

namespace ar::sim {
class DeviceSimulator;
}

namespace armod {

enum class Platform { Desktop, Editor, Android, Ios };

struct Config {
  std::string appDataFolder;
  std::string shippedDataFolder;
  Platform platform = Platform::Desktop;
  int screenWidth = 1080;
  int screenHeight = 1920;
  // The log overlay in the AR scene: the latest log lines on screen and a log file in the app data folder
  // on every start of the scene.
  bool debugOverlay = false;
};

class Module {
 public:
  // Starts in the scene shown while AR is closed; nothing loads until the host sends StartAR.
  explicit Module(const Config& config);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  // Safe from any thread.
  void SendMessage(std::string object, std::string operation, std::optional<std::string> argument = {});
  void Step(float deltaSeconds);

  engine::Engine& Engine() { return *engine_; }
  // The simulated AR device that stands in for a phone's camera and tracking.
  ar::sim::DeviceSimulator& Simulator() { return *simulator_; }

 private:
  std::unique_ptr<engine::Engine> engine_;
  ar::sim::DeviceSimulator* simulator_ = nullptr;
};

// Registers the module's component types (and the platform's) for asset archive templates.
void RegisterComponentTypes(engine::Engine& engine);
// Fills the build list: scene 0 the AR scene, scene 1 the scene shown while AR is closed, then the
// demonstration scenes and their launcher "AllSamplesLauncher", reached by name.
void AddScenes(engine::Engine& engine);
// Everything the module needs on an engine whose folders and platform are set: component types, scenes
// and the simulated AR device; then loads the closed scene and runs a first, empty frame to build it.
ar::sim::DeviceSimulator& PrepareEngine(engine::Engine& engine);

}  // namespace armod
