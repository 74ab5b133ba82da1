#pragma once
// The mapping side of the AR package for one engine: the map and cloud services and the device's point
// and surface sensing, plus the map workers and mesh builders it brings up to date once a frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ar/cloud_service_config.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"
#include "platform/engine/live_list.h"
#include "platform/engine/script.h"

namespace ar {

class CloudService;
class DenseMeshSource;
class MapService;
class SparsePointSensor;

// A package script that follows the device once a frame, after the trackers, while it is registered.
class MapFrameListener : public engine::Script {
 public:
  MapFrameListener() = default;
  MapFrameListener(const MapFrameListener& other) = default;
  virtual void UpdateMapping() = 0;
};

class MappingSystem final : public engine::EngineService {
 public:
  explicit MappingSystem(engine::Engine& engine);
  ~MappingSystem() override;

  static MappingSystem& Of(engine::Engine& engine) { return engine.Service<MappingSystem>(); }

  void SetMapService(std::unique_ptr<MapService> service);
  MapService* GetMapService() const { return mapService_.get(); }
  void SetCloudService(std::unique_ptr<CloudService> service);
  CloudService* GetCloudService() const { return cloudService_.get(); }
  // The package's cloud settings, which the host gives: a cloud recognizer without a service address of
  // its own asks with these.
  void SetCloudServiceConfig(CloudServiceConfig config) { cloudConfig_ = std::move(config); }
  const CloudServiceConfig& GetCloudServiceConfig() const { return cloudConfig_; }
  void SetPointSensor(std::unique_ptr<SparsePointSensor> sensor);
  SparsePointSensor* GetPointSensor() const { return pointSensor_.get(); }
  void SetDenseMeshSource(std::unique_ptr<DenseMeshSource> source);
  DenseMeshSource* GetDenseMeshSource() const { return denseSource_.get(); }

  // After the AR system: it reads what the device brought in.
  static constexpr engine::ServiceOrder kServiceOrder = engine::ServiceOrder::Sensing;

  // Safe from any thread: runs on the main thread at the device-update flush of the main-thread queue, after
  // every service advanced; never in the frame that posted it, so an answer never arrives inside its
  // request's frame.
  void Post(std::function<void()> callback);

  void Register(MapFrameListener& listener);
  void Unregister(MapFrameListener& listener);

  // Listeners first, so that what they sensed is there when the services' answers arrive.
  void OnDeviceUpdate() override;
  void OnShutdown() override;

 private:
  engine::Engine& engine_;
  std::unique_ptr<MapService> mapService_;
  std::unique_ptr<CloudService> cloudService_;
  CloudServiceConfig cloudConfig_;
  std::unique_ptr<SparsePointSensor> pointSensor_;
  std::unique_ptr<DenseMeshSource> denseSource_;
  engine::LiveList<MapFrameListener> listeners_;
};

}  // namespace ar
