#include "include/armod/module.h"

#include <algorithm>
#include <stdexcept>

#include "app/component_types.h"
#include "app/module_setup.h"
#include "include/armod/simulated_device.h"
#include "platform/ar/map_system.h"
#include "platform/ar/message_popup.h"
#include "platform/ar/sim/cloud_service_simulator.h"
#include "platform/ar/sim/dense_mesh_simulator.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/map_service_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"
#include "platform/io/requests.h"
#include "platform/render/gl_context.h"
#include "platform/render/renderer.h"
#include "platform/vision/features.h"
#include "scene_options.h"

namespace armod {

namespace {

constexpr int kClosedScene = 1;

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

// The message on show, in white on a dark box at the bottom of the screen.
void DrawMessagePopup(engine::Engine& engine, render::Painter& painter) {
  const auto* popup = engine.FindService<ar::MessagePopup>();
  if (popup == nullptr || !popup->Current()) return;
  const std::string& text = popup->Current()->text;
  const int fontSize = std::max(12, painter.ScreenHeight() / 48);
  const engine::Vector2 size = painter.MeasureText(text, fontSize);
  const float margin = static_cast<float>(fontSize);
  const float width = std::min(size.x + 2 * margin, static_cast<float>(painter.ScreenWidth()));
  const ui::Rect box{(painter.ScreenWidth() - width) / 2, static_cast<float>(painter.ScreenHeight()) / 8,
                     width, size.y + margin};
  painter.FillRect(box, {0, 0, 0, 0.7f});
  painter.DrawText(text, {box.x + margin, box.y + margin / 2, box.width - 2 * margin, size.y}, fontSize,
                   engine::kWhite);
}

// The simulated parts of an engine's device, kept where SimulatorsOf finds them.
struct SimulatedDeviceParts final : engine::EngineService {
  explicit SimulatedDeviceParts(engine::Engine&) {}
  Simulators parts;
};

}  // namespace

DeviceFactory SimulatedDevice() {
  return [](engine::Engine& engine) {
    Simulators& parts = engine.Service<SimulatedDeviceParts>().parts;
    parts.device = &ar::sim::DeviceSimulator::Install(engine);
    parts.points = &ar::sim::PointField::Install(engine, *parts.device);
    parts.mapService = &ar::sim::MapServiceSimulator::Install(engine);
    parts.cloud = &ar::sim::CloudServiceSimulator::Install(engine, *parts.device);
    parts.denseMesh = &ar::sim::DenseMeshSimulator::Install(engine, *parts.device);
  };
}

Simulators SimulatorsOf(engine::Engine& engine) {
  const auto* parts = engine.FindService<SimulatedDeviceParts>();
  return parts == nullptr ? Simulators{} : parts->parts;
}

Module::Module(const Config& config)
    : engine_(std::make_unique<engine::Engine>()), clockStart_(config.clockStart) {
  if (config.appDataFolder.empty() || config.shippedDataFolder.empty()) {
    throw std::invalid_argument("the module needs an app data folder and a shipped data folder");
  }
  // What a process sets up once is set up here, at the module's start, rather than on a frame of the user's
  // first scene.
  io::Requests::PrepareProcess();
  vision::PrepareParallelWork();
  engine_->SetAppDataFolder(config.appDataFolder);
  engine_->SetShippedDataFolder(config.shippedDataFolder);
  engine_->Platform().SetPlatform(ToRuntime(config.platform));
  engine_->Platform().SetOsApiLevel(config.androidApiLevel);
  engine_->GetScreen().SetSize(config.screenWidth, config.screenHeight);
  engine_->GetScreen().Apply();
  engine_->Service<SceneOptions>().debugOverlay = config.debugOverlay;
  if (clockStart_) engine_->Clock().Set(*clockStart_);
  ar::MappingSystem::Of(*engine_).SetCloudServiceConfig(
      {config.cloudService.serverAddress, config.cloudService.appId, config.cloudService.apiKey,
       config.cloudService.apiSecret});
  PrepareEngine(*engine_, config.startScene, config.device);
}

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
  if (renderer.IsDrawing()) return true;
  if (!renderer.Start(std::move(context))) return false;
  engine::Engine& engine = *engine_;
  renderer.AddOverlay([&engine](render::Painter& painter) { DrawMessagePopup(engine, painter); });
  engine.GetLog().Info("drawing with " + renderer.Describe());
  return true;
}

void Module::Step(float deltaSeconds) {
  if (clockStart_) {
    // Set from the total rather than advanced by each step, so rounding never piles up over a long run.
    const double seconds = engine_->Time().time + static_cast<double>(deltaSeconds);
    engine_->Clock().Set(*clockStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                            std::chrono::duration<double>(seconds)));
  }
  engine_->Step(deltaSeconds);
}

}  // namespace armod
