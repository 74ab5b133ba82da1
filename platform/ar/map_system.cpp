/*
 * Holds the providers of mapping for one engine and passes the frame's device update on: listeners
 * first, then the map service, then the cloud service. The point sensor and dense mesh source are
 * only kept here for callers to fetch.
 */
#include "platform/ar/map_system.h"

#include "platform/ar/ar_system.h"
#include "platform/ar/cloud_service.h"
#include "platform/ar/dense_mesh_source.h"
#include "platform/ar/map_service.h"
#include "platform/ar/sparse_point_sensor.h"

namespace ar {

MappingSystem::MappingSystem(engine::Engine& engine) : engine_(engine) {
  // Its listeners read the device, which the AR system keeps.
  ArSystem::Of(engine);
}

// Defined here, where the included headers complete the provider types; the class header only
// forward-declares them, and unique_ptr cannot delete an incomplete type.
MappingSystem::~MappingSystem() = default;

// Takes ownership and destroys the service held before, so pointers from GetMapService do not
// outlive a replacement. Null leaves no service, and the frame update then skips it.
void MappingSystem::SetMapService(std::unique_ptr<MapService> service) {
  mapService_ = std::move(service);
}
void MappingSystem::SetCloudService(std::unique_ptr<CloudService> service) {
  cloudService_ = std::move(service);
}
void MappingSystem::SetPointSensor(std::unique_ptr<SparsePointSensor> sensor) {
  pointSensor_ = std::move(sensor);
}
void MappingSystem::SetDenseMeshSource(std::unique_ptr<DenseMeshSource> source) {
  denseSource_ = std::move(source);
}

void MappingSystem::Post(std::function<void()> callback) {
  engine_.PostToMainThread(std::move(callback), engine::FlushPoint::DeviceUpdate);
}

void MappingSystem::Register(MapFrameListener& listener) {
  listeners_.Add(listener);
}

void MappingSystem::Unregister(MapFrameListener& listener) {
  listeners_.Remove(listener);
}

void MappingSystem::OnDeviceUpdate() {
  listeners_.Prune();
  // A listener's events may start or stop other listeners: the walk reaches those still registered.
  listeners_.ForEach(
      [this](MapFrameListener& listener) { engine_.Protected([&] { listener.UpdateMapping(); }); });
  // Each service has its own Protected call, so an error raised in the map service's update does
  // not cost the cloud service its turn.
  if (mapService_) engine_.Protected([&] { mapService_->Update(); });
  if (cloudService_) engine_.Protected([&] { cloudService_->Update(); });
}

// Drops the registrations only; the services and sensors stay until they are replaced or this
// object is destroyed.
void MappingSystem::OnShutdown() {
  listeners_.Clear();
}

}  // namespace ar
