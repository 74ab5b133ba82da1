#include "include/armod/module.h"

#include <stdexcept>

#include "content/model_image_target.h"
#include "interaction/model_audio_controller.h"
#include "interaction/model_particle_controller.h"
#include "platform/ar/ar_registration.h"
#include "platform/ar/sim/cloud_service_simulator.h"
#include "platform/ar/sim/dense_mesh_simulator.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/map_service_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/assets/component_registry.h"
#include "platform/media/media_registration.h"
#include "scene_options.h"

namespace armod {

namespace {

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

}  // namespace

void RegisterComponentTypes(engine::Engine& engine) {
  auto& registry = engine.Service<assets::ComponentRegistry>();
  ar::RegisterArTypes(registry);
  media::RegisterMediaTypes(registry);
  registry.Register<ModelImageTarget>("ModelImageTarget", [](ModelImageTarget& t, assets::FieldReader& read) {
    ar::ReadImageTargetFields(t, read);
    read("modelName", t.modelName);
    read("isLock", t.isLock);
    read("isInit", t.isInit);
  });
  registry.Register<modelParticleController>("modelParticleController",
                                             [](modelParticleController& c, assets::FieldReader& read) {
                                               read("init", c.init);
                                               read("rotate", c.rotate);
                                               read("click", c.click);
                                             });
  registry.Register<ModelAudioController>(
      "ModelAudioController",
      [](ModelAudioController& c, assets::FieldReader& read) { read("clips", c.clips); });
}

Module::Module(const Config& config) : engine_(std::make_unique<engine::Engine>()) {
  if (config.appDataFolder.empty() || config.shippedDataFolder.empty()) {
    throw std::invalid_argument("the module needs an app data folder and a shipped data folder");
  }
  engine_->SetAppDataFolder(config.appDataFolder);
  engine_->SetShippedDataFolder(config.shippedDataFolder);
  engine_->Platform().SetPlatform(ToRuntime(config.platform));
  engine_->GetScreen().SetSize(config.screenWidth, config.screenHeight);
  engine_->GetScreen().Apply();
  engine_->Service<SceneOptions>().debugOverlay = config.debugOverlay;
  simulator_ = &PrepareEngine(*engine_);
}

ar::sim::DeviceSimulator& PrepareEngine(engine::Engine& engine) {
  RegisterComponentTypes(engine);
  AddScenes(engine);
  auto& simulator = ar::sim::DeviceSimulator::Install(engine);
  ar::sim::PointField::Install(engine, simulator);
  ar::sim::MapServiceSimulator::Install(engine);
  ar::sim::CloudServiceSimulator::Install(engine, simulator);
  ar::sim::DenseMeshSimulator::Install(engine, simulator);
  engine.LoadScene(1);
  // A first, empty frame builds the closed scene, so its bridge is there for the host's first message.
  engine.Step(0);
  return simulator;
}

Module::~Module() = default;

void Module::SendMessage(std::string object, std::string operation, std::optional<std::string> argument) {
  engine_->SendMessage(std::move(object), std::move(operation), std::move(argument));
}

void Module::Step(float deltaSeconds) {
  engine_->Step(deltaSeconds);
}

}  // namespace armod
