#pragma once
// The AR module for a C++ host: the engine with the module's scenes, its folders, platform and device.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/engine.h"

namespace ar::sim {
class CloudServiceSimulator;
class DenseMeshSimulator;
class DeviceSimulator;
class MapServiceSimulator;
class PointField;
}  // namespace ar::sim

namespace render {
class GlContext;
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
  // The build-list name of the scene the module starts in; empty for the scene shown while AR is closed.
  std::string startScene;
  // Where the local clock starts; from there it advances by each frame's time, so names made from the time
  // repeat from run to run. None for the real time.
  std::optional<std::chrono::system_clock::time_point> clockStart;
  // The OS API level an Android platform reports while no Java VM is attached.
  int androidApiLevel = 30;
};

// The simulated parts of the AR device the module installs in place of a phone's.
struct Simulators {
  ar::sim::DeviceSimulator* device = nullptr;
  ar::sim::PointField* points = nullptr;
  ar::sim::MapServiceSimulator* mapService = nullptr;
  ar::sim::CloudServiceSimulator* cloud = nullptr;
  ar::sim::DenseMeshSimulator* denseMesh = nullptr;
};

class Module {
 public:
  // Starts in the scene shown while AR is closed (or in the configured start scene); nothing loads until the
  // host sends StartAR. Throws std::invalid_argument for missing folders or an unknown start scene.
  explicit Module(const Config& config);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  // Safe from any thread.
  void SendMessage(std::string object, std::string operation, std::optional<std::string> argument = {});
  void Step(float deltaSeconds);

  // Draws every frame from now on: headless, or with `context` (a window's). Without a usable GL context
  // the module runs on without drawing and the log says why, once. True when drawing.
  bool StartRendering(std::unique_ptr<render::GlContext> context = {});

  engine::Engine& Engine() { return *engine_; }
  // The simulated AR device that stands in for a phone's camera and tracking.
  ar::sim::DeviceSimulator& Simulator() { return *simulators_.device; }
  // Every simulated part: the device, the room's points, the map and cloud services and the surfaces.
  const armod::Simulators& Simulators() const { return simulators_; }

 private:
  std::unique_ptr<engine::Engine> engine_;
  armod::Simulators simulators_;
  std::optional<std::chrono::system_clock::time_point> clockStart_;
};

// Fills the build list: scene 0 the AR scene, scene 1 the scene shown while AR is closed, then the
// demonstration scenes and their launcher "AllSamplesLauncher", reached by name.
void AddScenes(engine::Engine& engine);
// Everything the module needs on an engine whose folders and platform are set: component types, scenes
// and the simulated AR device; then loads the closed scene and runs a first, empty frame to build it.
ar::sim::DeviceSimulator& PrepareEngine(engine::Engine& engine);
// The same, starting in the scene of that build-list name (the closed scene when empty), and handing out
// every simulated part. Throws std::invalid_argument for an unknown name, listing the scene names.
armod::Simulators PrepareEngine(engine::Engine& engine, std::string_view startScene);

}  // namespace armod
