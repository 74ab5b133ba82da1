/*
 * Puts one engine behind the host's calls. The constructor checks the configuration, sets folders,
 * platform, screen and clock, and then has PrepareEngine register components and scenes, install a
 * device and build the start scene. Messages and touches pass straight to that engine. Camera
 * pictures go a longer way: CameraFrame converts and queues them in the shared HostCamera, and the
 * first Step that finds one puts a feed over the same queue onto the simulated device. Engine
 * events return through ToEvent to the host's callback. SimulatedDeviceParts holds the pointers
 * that SimulatorsOf hands out, null for a part an HTTP service has replaced.
 */
#include "include/armod/module.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <stdexcept>

#include "app/component_types.h"
#include "app/module_setup.h"
#include "host_reports/host_events.h"
#include "include/armod/simulated_device.h"
#include "platform/ar/http_cloud_service.h"
#include "platform/ar/http_map_service.h"
#include "platform/ar/map_system.h"
#include "platform/ar/message_popup.h"
#include "platform/ar/service_client.h"
#include "platform/ar/sim/camera_feed.h"
#include "platform/ar/sim/cloud_service_simulator.h"
#include "platform/ar/sim/dense_mesh_simulator.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/map_service_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/assets/image.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"
#include "platform/io/requests.h"
#include "platform/render/gl_context.h"
#include "platform/render/renderer.h"
#include "platform/vision/features.h"
#include "scene_options.h"

namespace armod {

// Pictures the host hands in, and the field of view of the newest; the feed goes onto the device on the
// module's thread at the next step.
struct Module::HostCamera {
  // Shared with the feed that Step puts onto the device, so pictures pushed after the installation
  // still reach it.
  std::shared_ptr<ar::sim::HostFrames> frames = std::make_shared<ar::sim::HostFrames>();
  // Guards fieldOfView, which CameraFrame writes and Step reads. The installed flag is used by
  // Step alone and stays outside the lock.
  std::mutex mutex;
  // Vertical, in degrees. The starting value stands until a picture arrives with a focal length
  // above 0.
  float fieldOfView = 60;
  // Set once the feed is on the device, so later steps don't install it again.
  bool installed = false;
};

namespace {

// The host's own context, made current through the host.
class HostGlContext final : public render::GlContext {
 public:
  // The function may be empty. MakeCurrent then does nothing, and the context already current on
  // the calling thread stays in use.
  explicit HostGlContext(std::function<void()> makeCurrent) : makeCurrent_(std::move(makeCurrent)) {}
  void MakeCurrent() override {
    if (makeCurrent_) makeCurrent_();
  }
  std::string Describe() const override { return "the host's GL context"; }

 private:
  std::function<void()> makeCurrent_;
};

// There is no default case: a kind added to HostEvent needs its own case here, or the event goes
// out with the kind it was built with.
Event ToEvent(const HostEvent& e) {
  Event event;
  switch (e.kind) {
    case HostEvent::Kind::Started:
      event.kind = Event::Kind::Started;
      break;
    case HostEvent::Kind::ModelLoaded:
      event.kind = Event::Kind::ModelLoaded;
      break;
    case HostEvent::Kind::Recognized:
      event.kind = Event::Kind::Recognized;
      break;
    case HostEvent::Kind::Lost:
      event.kind = Event::Kind::Lost;
      break;
    case HostEvent::Kind::ModelTapped:
      event.kind = Event::Kind::ModelTapped;
      break;
    case HostEvent::Kind::SnapshotSaved:
      event.kind = Event::Kind::SnapshotSaved;
      break;
  }
  event.name = e.name;
  event.code = e.code;
  event.locked = e.locked;
  return event;
}

// The picture as the camera's RGB rows, top to bottom.
ar::Image ToRgb(const std::uint8_t* pixels, int width, int height, int stride, PixelFormat format) {
  // Keeps the int arithmetic below in range: a row of four channels is at most 16384 * 4 = 65536
  // bytes.
  constexpr int kMaxSide = 16384;
  if (!pixels) throw std::invalid_argument("CameraFrame: the pixels are null");
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    throw std::invalid_argument("CameraFrame: the picture is " + std::to_string(width) + " x " +
                                std::to_string(height) + "; each side must be 1 to 16384 pixels");
  }
  // The side limit alone would still let 16384 x 16384 = 268435456 pixels through, so the area has
  // its own budget.
  if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > assets::kMaxImagePixels) {
    throw std::invalid_argument("CameraFrame: the picture is " + std::to_string(width) + " x " +
                                std::to_string(height) + ", over the picture budget of " +
                                std::to_string(assets::kMaxImagePixels) + " pixels");
  }
  const int channels = format == PixelFormat::Grey8 ? 1 : format == PixelFormat::Rgb8 ? 3 : 4;
  // A stride longer than the row is fine and means padding: 640 pixels of Rgb8 need 1920 bytes,
  // and with a stride of 2048 the last 128 of each row are skipped. A negative stride is refused
  // here too.
  if (stride < width * channels) {
    throw std::invalid_argument("CameraFrame: the stride " + std::to_string(stride) +
                                " is shorter than a row of " + std::to_string(width * channels) + " bytes");
  }
  ar::Image image(width, height);
  for (int y = 0; y < height; ++y) {
    // Each row starts from the stride, not from where the last row ended, which is what skips the
    // padding. The product is taken in size_t because a large stride times the row number could
    // pass the range of int.
    const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    std::uint8_t* out = image.Pixel(0, y);
    for (int x = 0; x < width; ++x, in += channels, out += 3) {
      // Rgb8 and Rgba8 share a case since only the step between pixels differs; a fourth channel
      // is dropped.
      switch (format) {
        case PixelFormat::Grey8:
          out[0] = out[1] = out[2] = in[0];
          break;
        case PixelFormat::Bgra8:
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
          break;
        case PixelFormat::Rgb8:
        case PixelFormat::Rgba8:
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
          break;
      }
    }
  }
  return image;
}

// An index into the build list that AddScenes fills, so it must follow any change of order there.
// Used when no start scene is named.
constexpr int kClosedScene = 1;

// Desktop leaves the switch and gets the Linux player, as would a value with no case of its own.
engine::RuntimePlatform ToRuntime(Platform platform) {
  switch (platform) {
    case Platform::Android:
      return engine::RuntimePlatform::Android;
    case Platform::Ios:
      return engine::RuntimePlatform::IPhonePlayer;
    case Platform::Editor:
      return engine::RuntimePlatform::LinuxEditor;
    case Platform::Desktop:
      break;
  }
  return engine::RuntimePlatform::LinuxPlayer;
}

// The message on show, in white on a dark box low on the screen, wrapped within the screen's width less a
// margin at each side.
void DrawMessagePopup(engine::Engine& engine, render::Painter& painter) {
  const auto* popup = engine.FindService<ar::MessagePopup>();
  // Without a message on show nothing is drawn, not even the box.
  if (popup == nullptr || !popup->Current()) return;
  const std::string& text = popup->Current()->text;
  // Follows the screen's height: 1080 pixels give 22. The floor of 12 takes over below a height of
  // 576.
  const int fontSize = std::max(12, painter.ScreenHeight() / 48);
  const float margin = static_cast<float>(fontSize);
  const float screenWidth = static_cast<float>(painter.ScreenWidth());
  // Of the four margins, two lie inside the box beside the text and two outside it: 1920 pixels
  // with a margin of 22 leave 1832 for the text. The lower bound keeps the wrapping width positive
  // on a very narrow screen.
  const float room = std::max(margin, screenWidth - 4 * margin);
  const engine::Vector2 size = painter.MeasureText(text, fontSize, room);
  // A hair wider than measured, so the lines break where they were measured.
  const float textWidth = std::min(room, size.x + 1);
  const float width = textWidth + 2 * margin;
  // Centred across. The height adds one margin to the text's, split evenly by the margin / 2
  // offset at which the text is drawn.
  const ui::Rect box{(screenWidth - width) / 2, static_cast<float>(painter.ScreenHeight()) / 8, width,
                     size.y + margin};
  painter.FillRect(box, {0, 0, 0, 0.7f});
  ui::TextLayout layout;
  layout.wrap = true;
  painter.DrawText(text, {box.x + margin, box.y + margin / 2, textWidth, size.y}, fontSize, engine::kWhite,
                   layout);
}

// The simulated parts of an engine's device, kept where SimulatorsOf finds them.
struct SimulatedDeviceParts final : engine::EngineService {
  explicit SimulatedDeviceParts(engine::Engine&) {}
  // Filled by the factory that SimulatedDevice returns. The Module constructor clears the entries
  // of simulators that a server replaces.
  Simulators parts;
};

}  // namespace

DeviceFactory SimulatedDevice() {
  return [](engine::Engine& engine) {
    // A reference into the service's own record, so what is stored here is what SimulatorsOf later
    // copies out.
    Simulators& parts = engine.Service<SimulatedDeviceParts>().parts;
    // The device must come first: the points, the cloud and the dense mesh are installed against
    // it.
    parts.device = &ar::sim::DeviceSimulator::Install(engine);
    parts.points = &ar::sim::PointField::Install(engine, *parts.device);
    parts.mapService = &ar::sim::MapServiceSimulator::Install(engine);
    parts.cloud = &ar::sim::CloudServiceSimulator::Install(engine, *parts.device);
    parts.denseMesh = &ar::sim::DenseMeshSimulator::Install(engine, *parts.device);
  };
}

// Looks the record up without asking for a new one, so an engine on another device yields all
// nulls. The result is a copy: ask again after the parts change.
Simulators SimulatorsOf(engine::Engine& engine) {
  const auto* parts = engine.FindService<SimulatedDeviceParts>();
  return parts == nullptr ? Simulators{} : parts->parts;
}

// Fills the id, key and secret from a JSON file and leaves the server address alone. Every way the
// content can be wrong ends as an empty field, so one check and one message cover them all.
bool ReadServiceKeyFile(const std::string& path, ServiceSettings& settings, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read the key file " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The last argument turns exceptions off: text that isn't JSON gives a discarded value, which is
  // not an object, and every field then reads as empty.
  const nlohmann::json keys = nlohmann::json::parse(text, nullptr, false);
  const auto field = [&keys](const char* name) {
    const auto found = keys.is_object() ? keys.find(name) : keys.end();
    return found != keys.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  // The fields are written before they are checked, so after a false return the settings may hold
  // a partial set. Use them only after true.
  settings.appId = field("id");
  settings.apiKey = field("key");
  settings.apiSecret = field("secret");
  if (settings.appId.empty() || settings.apiKey.empty() || settings.apiSecret.empty()) {
    error =
        "the key file " + path + " must be a JSON object of non-empty strings \"id\", \"key\" and \"secret\"";
    return false;
  }
  return true;
}

Module::Module(const Config& config)
    : engine_(std::make_unique<engine::Engine>()),
      clockStart_(config.clockStart),
      hostCamera_(std::make_shared<HostCamera>()) {
  if (config.appDataFolder.empty() || config.shippedDataFolder.empty()) {
    throw std::invalid_argument("the module needs an app data folder and a shipped data folder");
  }
  // What a process sets up once is set up here, at the module's start, rather than on a frame of the user's
  // first scene.
  io::Requests::PrepareProcess();
  vision::PrepareParallelWork();
  // From here to the clock, everything is set before PrepareEngine, which already runs a frame of
  // the start scene.
  engine_->SetAppDataFolder(config.appDataFolder);
  engine_->SetShippedDataFolder(config.shippedDataFolder);
  engine_->Platform().SetPlatform(ToRuntime(config.platform));
  engine_->Platform().SetOsApiLevel(config.androidApiLevel);
  engine_->GetScreen().SetSize(config.screenWidth, config.screenHeight);
  engine_->GetScreen().Apply();
  engine_->Service<SceneOptions>().debugOverlay = config.debugOverlay;
  // With a start time given, Step also drives the clock from it; without one the engine's clock is
  // left alone.
  if (clockStart_) engine_->Clock().Set(*clockStart_);
  ar::MappingSystem::Of(*engine_).SetCloudServiceConfig(
      {config.cloudService.serverAddress, config.cloudService.appId, config.cloudService.apiKey,
       config.cloudService.apiSecret});
  const auto toPackage = [](const ServiceSettings& s) {
    return ar::CloudServiceConfig{s.serverAddress, s.appId, s.apiKey, s.apiSecret};
  };
  const bool httpCloud = ar::ServiceClient::IsServiceAddress(config.cloudService.serverAddress);
  const bool httpMaps = ar::ServiceClient::IsServiceAddress(config.mapService.serverAddress);
  if (!config.mapService.serverAddress.empty() && !httpMaps &&
      config.mapService.serverAddress.rfind("sim://", 0) != 0) {
    throw std::invalid_argument("the map service address must start with http://, https:// or sim://");
  }
  // A server's address puts the server in the device's place for that service.
  const DeviceFactory device = [&config, httpCloud, httpMaps, toPackage](engine::Engine& engine) {
    // The device goes in first, so that an HTTP service installed after it takes the place of the
    // device's own. Capturing the configuration by reference is sound because PrepareEngine calls
    // this before the constructor returns.
    config.device ? config.device(engine) : SimulatedDevice()(engine);
    // The simulators a server replaced are gone: nobody may reach them through the device's parts.
    SimulatedDeviceParts* parts = engine.FindService<SimulatedDeviceParts>();
    if (httpCloud) {
      ar::HttpCloudService::Install(engine);
      if (parts) parts->parts.cloud = nullptr;
    }
    if (httpMaps) {
      ar::HttpMapService::Install(engine, toPackage(config.mapService));
      if (parts) parts->parts.mapService = nullptr;
    }
  };
  PrepareEngine(*engine_, config.startScene, device);
}

// The empty name picks the closed scene. The device can be dereferenced because this path installs
// the simulated one, which fills that entry.
ar::sim::DeviceSimulator& PrepareEngine(engine::Engine& engine) {
  return *PrepareEngine(engine, {}).device;
}

Simulators PrepareEngine(engine::Engine& engine, std::string_view startScene) {
  PrepareEngine(engine, startScene, SimulatedDevice());
  return SimulatorsOf(engine);
}

void PrepareEngine(engine::Engine& engine, std::string_view startScene, const DeviceFactory& device) {
  RegisterComponentTypes(engine);
  AddScenes(engine);
  int start = kClosedScene;
  if (!startScene.empty()) {
    // Stays -1 when no scene matches. The same pass gathers the names for the error, and the throw
    // comes before a device is installed or a scene loaded.
    start = -1;
    std::string names;
    for (int i = 0; i < engine.SceneCountInBuild(); ++i) {
      if (engine.SceneNameInBuild(i) == startScene) start = i;
      names += (i > 0 ? ", " : "") + engine.SceneNameInBuild(i);
    }
    if (start < 0) {
      throw std::invalid_argument("no scene named '" + std::string(startScene) + "'; the scenes are " +
                                  names);
    }
  }
  if (device) {
    device(engine);
  } else {
    SimulatedDevice()(engine);
  }
  // Loaded after the device is in, so the scene is built on an engine that already has its AR
  // parts.
  engine.LoadScene(start);
  // A first, empty frame builds the start scene, so its bridge is there for the host's first message.
  engine.Step(0);
}

Module::~Module() = default;

void Module::SendMessage(std::string object, std::string operation, std::optional<std::string> argument) {
  engine_->SendMessage(std::move(object), std::move(operation), std::move(argument));
}

bool Module::StartRendering(std::unique_ptr<render::GlContext> context) {
  auto& renderer = engine_->Service<render::Renderer>();
  // A second start while drawing succeeds without using the new context, which is simply released.
  if (renderer.IsDrawing()) return true;
  if (!renderer.Start(std::move(context))) return false;
  engine::Engine& engine = *engine_;
  // The flag outlasts StopRendering, so stopping and starting again doesn't add the overlay twice
  // and draw the message box over itself.
  if (!popupOverlayAdded_) {
    renderer.AddOverlay([&engine](render::Painter& painter) { DrawMessagePopup(engine, painter); });
    popupOverlayAdded_ = true;
  }
  engine.GetLog().Info("drawing with " + renderer.Describe());
  return true;
}

bool Module::StartRenderingWith(std::function<void()> makeCurrent) {
  return StartRendering(std::make_unique<HostGlContext>(std::move(makeCurrent)));
}

void Module::StopRendering() {
  if (auto* renderer = engine_->FindService<render::Renderer>()) renderer->Stop();
}

bool Module::WaitIdle(std::chrono::milliseconds timeout) {
  return engine_->WaitIdle(timeout);
}

void Module::SetEventCallback(EventCallback callback) {
  auto& events = engine_->Service<HostEvents>();
  // An empty callback removes the listener. Wrapped like the others, it would throw at the first
  // event, as calling an empty std::function does.
  if (!callback) {
    events.SetListener({});
    return;
  }
  events.SetListener([callback = std::move(callback)](const HostEvent& e) { callback(ToEvent(e)); });
}

void Module::Touch(int finger, TouchPhase phase, float x, float y) {
  engine::Input& input = engine_->GetInput();
  const engine::Vector2 at{x, y};
  // A resting finger is passed on as a move to its position. Ended and Canceled don't use x and y.
  switch (phase) {
    case TouchPhase::Began:
      input.PressFinger(finger, at);
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      input.MoveFinger(finger, at);
      break;
    case TouchPhase::Ended:
      input.ReleaseFinger(finger);
      break;
    case TouchPhase::Canceled:
      input.CancelFinger(finger);
      break;
  }
}

void Module::CameraFrame(const std::uint8_t* pixels, int width, int height, int stride, PixelFormat format,
                         CameraIntrinsics intrinsics, double timestamp) {
  if (!std::isfinite(timestamp)) throw std::invalid_argument("CameraFrame: the timestamp is not finite");
  // Zero passes and means no focal length was given: the last field of view is kept.
  if (!std::isfinite(intrinsics.fy) || intrinsics.fy < 0) {
    throw std::invalid_argument("CameraFrame: the focal length fy must be a positive number of pixels");
  }
  // Converted before the lock is taken, so Step never waits for the pixel loop, and a refused
  // picture throws before any shared state has changed.
  ar::Image image = ToRgb(pixels, width, height, stride, format);
  HostCamera* camera = hostCamera_.get();
  {
    const std::lock_guard lock(camera->mutex);
    if (intrinsics.fy > 0) {
      // Twice the angle between the optical axis and the picture's edge: a height of 480 with fy
      // 240 gives atan(1) = 45 degrees, so a view of 90.
      camera->fieldOfView =
          static_cast<float>(2.0 * std::atan(0.5 * height / intrinsics.fy) * 180.0 / std::numbers::pi);
    }
  }
  // Pushed after the field of view is stored, so the Step that sees the first picture also finds
  // the angle that came with it.
  camera->frames->Push(std::move(image), timestamp);
}

void Module::Step(float deltaSeconds) {
  // Done before the engine steps, so the frame that follows already runs with the feed in place.
  if (!hostCamera_->installed && hostCamera_->frames->HasAny()) {
    ar::sim::DeviceSimulator* device = SimulatorsOf(*engine_).device;
    // Null when the configuration named another device, which has no feed to put the pictures on.
    if (!device) throw std::logic_error("CameraFrame: the module does not run on its own device");
    float fieldOfView;
    {
      const std::lock_guard lock(hostCamera_->mutex);
      fieldOfView = hostCamera_->fieldOfView;
    }
    device->SetCameraFeed(std::make_unique<ar::sim::HostFrameFeed>(hostCamera_->frames), fieldOfView, false);
    hostCamera_->installed = true;
  }
  if (clockStart_) {
    // Set from the total rather than advanced by each step, so rounding never piles up over a long run.
    const double seconds = engine_->Time().time + static_cast<double>(deltaSeconds);
    engine_->Clock().Set(*clockStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                            std::chrono::duration<double>(seconds)));
  }
  engine_->Step(deltaSeconds);
}

}  // namespace armod
