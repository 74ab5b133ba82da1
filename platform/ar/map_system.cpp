#include "platform/ar/map_system.h"

#include <algorithm>

#include "platform/ar/ar_system.h"
#include "platform/ar/cloud_service.h"
#include "platform/ar/dense_mesh_source.h"
#include "platform/ar/map_service.h"
#include "platform/ar/sparse_point_sensor.h"

namespace ar {

MappingSystem::MappingSystem(engine::Engine& engine) : engine_(engine) {
  // Made first, so the device brings in its frame before this service's update reads it.
  ArSystem::Of(engine);
}

MappingSystem::~MappingSystem() = default;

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
  const std::int64_t frame = engine_.IsMainThread() ? engine_.Time().frameCount : -1;
  std::lock_guard lock(postMutex_);
  posted_.push_back({frame, std::move(callback)});
}

void MappingSystem::Register(MapFrameListener& listener) {
  if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
    listeners_.push_back(&listener);
}

void MappingSystem::Unregister(MapFrameListener& listener) {
  std::erase(listeners_, &listener);
}

void MappingSystem::OnDeviceUpdate() {
  // Copied: a listener's events may start or stop other listeners.
  const auto listeners = listeners_;
  for (MapFrameListener* listener : listeners) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
    engine_.Protected([&] { listener->UpdateMapping(); });
  }
  if (mapService_) engine_.Protected([&] { mapService_->Update(); });
  if (cloudService_) engine_.Protected([&] { cloudService_->Update(); });
  const std::int64_t frame = engine_.Time().frameCount;
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(postMutex_);
    std::vector<Posted> later;
    for (Posted& p : posted_) {
      if (p.frame < frame) {
        callbacks.push_back(std::move(p.callback));
      } else {
        later.push_back(std::move(p));
      }
    }
    posted_.swap(later);
  }
  for (auto& callback : callbacks) engine_.Protected(callback);
}

void MappingSystem::OnShutdown() {
  std::lock_guard lock(postMutex_);
  posted_.clear();
  listeners_.clear();
}

}  // namespace ar
