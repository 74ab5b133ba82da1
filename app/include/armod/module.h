#pragma once
// The AR module for a C++ host: the engine with the module's scenes, its folders, platform and AR device.
// Only forward declarations: a host that reaches into the engine includes its headers itself.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Engine;
}
namespace render {
class GlContext;
}

namespace armod {

enum class Platform { Desktop, Editor, Android, Ios };

// Installs the AR device the module tracks with (its camera, tracking and services) on the module's engine,
// once the scenes are added and before the first frame. armod::SimulatedDevice() (armod/simulated_device.h)
// is one: the desktop stand-in for a phone.
using DeviceFactory = std::function<void(engine::Engine& engine)>;

// Where the cloud recognition service is and who asks.
struct CloudServiceSettings {
  std::string serverAddress;
  std::string appId;
  std::string apiKey;
  std::string apiSecret;
};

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
  // The AR device; empty for the simulated one.
  DeviceFactory device;
  // The cloud recognition service's address and credentials for the scenes' cloud recognizers. Kept in
  // memory only: never logged, never written.
  CloudServiceSettings cloudService;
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

  // The engine, for a desktop host that drives it (the player, tests): its log, input and clock.
  engine::Engine& Engine() { return *engine_; }

 private:
  std::unique_ptr<engine::Engine> engine_;
  std::optional<std::chrono::system_clock::time_point> clockStart_;
};

}  // namespace armod
