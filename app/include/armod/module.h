#pragma once
// The AR module for a C++ host: the engine with the module's scenes, its folders, platform and AR device.
// Only forward declarations: a host that reaches into the engine includes its headers itself.

#include <chrono>
#include <cstdint>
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

// Where a service is and who asks: an "http://" or "https://" address of an ar-cloud server (its requests
// signed with the secret, which never travels), or a "sim://" address of the simulated device's own.
struct ServiceSettings {
  std::string serverAddress;
  std::string appId;
  std::string apiKey;
  std::string apiSecret;
};
using CloudServiceSettings = ServiceSettings;

// Reads an app's credentials for a service from a small JSON file, {"id":APP,"key":KEY,"secret":SECRET},
// into `settings` (the address stays). False with the reason in `error`, which never holds the secret.
bool ReadServiceKeyFile(const std::string& path, ServiceSettings& settings, std::string& error);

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
  // Where the map editor hosts and downloads maps, with the same kind of credentials; empty for the
  // simulated device's map service.
  ServiceSettings mapService;
};

// A report to the host as data (Module::SetEventCallback): one for each call-out the platform gets, in the
// same order.
struct Event {
  enum class Kind { Started, ModelLoaded, Recognized, Lost, ModelTapped, SnapshotSaved };
  Kind kind = Kind::Started;
  // The model's name; the snapshot's path for SnapshotSaved; empty for Started and Lost.
  std::string name;
  // ModelLoaded: 0 loaded, -1 failed.
  int code = 0;
  // Recognized: the model is locked.
  bool locked = false;
};
using EventCallback = std::function<void(const Event&)>;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// How a camera picture's pixels are laid out, a row after another from the top.
enum class PixelFormat { Rgb8, Rgba8, Bgra8, Grey8 };

// The camera's pinhole model in pixels of its picture; a zero fy for a 60 degree vertical field of view.
struct CameraIntrinsics {
  float fx = 0;
  float fy = 0;
  float cx = 0;
  float cy = 0;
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

  // Blocks until the work the module runs on its own threads (archive reads, picture preparation, image
  // searches) is done and its results wait for the next step; false when some was still running after
  // `timeout`. For a host that steps frames without a clock, as tests do: the next step then sees the
  // results.
  bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Every report to the host, as an event, on the module's thread during Step; an empty callback stops
  // them. The platform's call-outs are made as before.
  void SetEventCallback(EventCallback callback);
  // A finger on the screen, at (x, y) in screen pixels from the lower left corner; on the module's thread,
  // between steps. The next step sees it.
  void Touch(int finger, TouchPhase phase, float x, float y);
  // A picture from the host's own camera, copied; safe from any thread. From the next step on the camera
  // shows the newest picture handed in (one with an earlier timestamp, in seconds, than the newest is
  // dropped). Throws std::invalid_argument for a null buffer, a size of zero or over 16384 a side or over
  // 32 Mi pixels, or a stride shorter than a row. The module's own (simulated) device must be in use.
  void CameraFrame(const std::uint8_t* pixels, int width, int height, int stride, PixelFormat format,
                   CameraIntrinsics intrinsics, double timestamp);

  // Draws every frame from now on: headless, or with `context` (a window's). Without a usable GL context
  // the module runs on without drawing and the log says why, once. True when drawing.
  bool StartRendering(std::unique_ptr<render::GlContext> context = {});
  // Draws with the host's own GL context (GLES 3): `makeCurrent` makes it current on the module's thread
  // (an empty one when the host keeps it current while it steps the module). The host shows the frame
  // after each step. True when drawing.
  bool StartRenderingWith(std::function<void()> makeCurrent);
  // Stops drawing and lets go of every GL object; StartRendering draws again.
  void StopRendering();

  // The engine, for a desktop host that drives it (the player, tests): its log, input and clock.
  engine::Engine& Engine() { return *engine_; }

 private:
  std::unique_ptr<engine::Engine> engine_;
  std::optional<std::chrono::system_clock::time_point> clockStart_;
  struct HostCamera;
  std::shared_ptr<HostCamera> hostCamera_;
  bool popupOverlayAdded_ = false;
};

}  // namespace armod
