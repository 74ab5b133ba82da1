/*
 * Works in one of two modes, chosen afresh from the bound maps on each update. With a live builder
 * map, UpdateMapping places that map at the device's world and feeds it the points the sensor
 * sees. Without one, it searches the loaded maps through Localize and places the localised one in
 * the scene. SetLocalized changes the localised map and tells the maps concerned, while Unbind
 * drops it silently.
 */
#include "platform/ar/sparse_spatial_map_worker.h"

#include <algorithm>

#include "platform/ar/ar_system.h"
#include "platform/ar/device.h"
#include "platform/ar/sparse_point_sensor.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"

namespace ar {

void SparseSpatialMapLocalizer::StartLocalization() {
  running_ = true;
  // Cleared so that an until-success search runs again after an earlier success. The map that is
  // localised at this moment stays so.
  succeeded_ = false;
}

void SparseSpatialMapLocalizer::StopLocalization() {
  running_ = false;
  succeeded_ = false;
  // Passing no map makes the worker tell the map localised until now that it has been lost.
  worker_.SetLocalized(nullptr, Pose{});
}

// The localizer keeps a reference to its worker, so it is built on this worker instead of copied;
// a copied one would go on driving the other worker. Its configuration is carried over by hand,
// while its running and succeeded flags start out false.
SparseSpatialMapWorker::SparseSpatialMapWorker(const SparseSpatialMapWorker& other)
    : MapFrameListener(other), MapLoad(other.MapLoad), localizer_(*this) {
  localizer_.LocalizerConfig = other.localizer_.LocalizerConfig;
}

void SparseSpatialMapWorker::OnEnabled() {
  MappingSystem::Of(GetEngine()).Register(*this);
}

void SparseSpatialMapWorker::OnDisabled() {
  MappingSystem::Of(GetEngine()).Unregister(*this);
}

void SparseSpatialMapWorker::Bind(SparseSpatialMap& map) {
  maps_.Add(map);
}

void SparseSpatialMapWorker::Unbind(SparseSpatialMap& map) {
  // A map that goes away stops counting as localised without an event: its handlers are going too.
  if (localized_.Get() == &map) localized_ = nullptr;
  maps_.Remove(map);
}

std::vector<SparseSpatialMap*> SparseSpatialMapWorker::Maps() const {
  std::vector<SparseSpatialMap*> live;
  maps_.ForEach([&live](SparseSpatialMap& m) {
    if (!m.DestroyRequested()) live.push_back(&m);
  });
  return live;
}

SparseSpatialMap* SparseSpatialMapWorker::BuilderMapController() const {
  for (SparseSpatialMap* map : Maps()) {
    // If several builder maps are bound, the one bound first wins.
    if (map->sourceKind == SparseMapSourceKind::MapBuilder) return map;
  }
  return nullptr;
}

SparseWorkingMode SparseSpatialMapWorker::WorkingMode() const {
  return BuilderMapController() ? SparseWorkingMode::Build : SparseWorkingMode::Localize;
}

TrackingStatus SparseSpatialMapWorker::MotionTrackingStatus() const {
  if (!IsActiveAndEnabled()) return TrackingStatus::NotTracking;
  Device* device = ArSystem::Of(GetEngine()).GetDevice();
  return device ? device->WorldTrackingStatus() : TrackingStatus::NotTracking;
}

SparseSpatialMap* SparseSpatialMapWorker::LocalizedMap() const {
  if (SparseSpatialMap* builder = BuilderMapController()) return builder;
  return localized_ && !localized_->DestroyRequested() ? localized_.Get() : nullptr;
}

void SparseSpatialMapWorker::RaiseMapLoad(SparseSpatialMap& map, const SparseSpatialMapInfo& info,
                                          bool success, const std::string& error) {
  GetEngine().Protected([&] { MapLoad.Raise(engine::Ref<SparseSpatialMap>(&map), info, success, error); });
}

void SparseSpatialMapWorker::UpdateMapping() {
  maps_.Prune();
  ArSystem& system = ArSystem::Of(GetEngine());
  if (!system.GetDevice()) return;
  const Pose deviceToScene = system.DeviceToScene();
  SparsePointSensor* sensor = MappingSystem::Of(GetEngine()).GetPointSensor();
  if (SparseSpatialMap* builder = BuilderMapController()) {
    // The built map's coordinates are the device's world.
    builder->GetTransform().SetPositionAndRotation(deviceToScene.position, deviceToScene.rotation);
    // Without motion tracking no points are added, but the map has already been placed.
    if (sensor && MotionTrackingStatus() != TrackingStatus::NotTracking) {
      sensor->ObservedPoints(observed_);
      builder->AddObservedPoints(observed_);
    }
    return;
  }
  if (localizer_.running_ && sensor && MotionTrackingStatus() != TrackingStatus::NotTracking) Localize();
  PlaceLocalizedMap();
}

void SparseSpatialMapWorker::Localize() {
  SparsePointSensor& sensor = *MappingSystem::Of(GetEngine()).GetPointSensor();
  const bool keepUpdating = localizer_.LocalizerConfig.localizationMode == LocalizationMode::KeepUpdate;
  // After a success this mode stops searching, yet UpdateMapping goes on placing the map from the
  // last pose found.
  if (!keepUpdating && localizer_.succeeded_) return;
  SparseSpatialMap* current = LocalizedMap();
  // The current map is tried first: while it is still found, just its pose changes and no other
  // map can take over. If neither it nor another map is found, it stays localised at its last
  // pose.
  if (current && current->IsLoaded()) {
    if (std::optional<Pose> pose = sensor.LocateMap(current->MapInfo()->ID, current->PointCloud())) {
      localizedPose_ = *pose;
      return;
    }
  }
  for (SparseSpatialMap* map : Maps()) {
    if (map == current || !map->IsLoaded() || !map->IsActiveAndEnabled()) continue;
    if (std::optional<Pose> pose = sensor.LocateMap(map->MapInfo()->ID, map->PointCloud())) {
      SetLocalized(map, *pose);
      localizer_.succeeded_ = true;
      return;
    }
  }
}

void SparseSpatialMapWorker::SetLocalized(SparseSpatialMap* map, const Pose& pose) {
  SparseSpatialMap* previous = localized_ && !localized_->DestroyRequested() ? localized_.Get() : nullptr;
  localizedPose_ = pose;
  // The same map again, or none after none, has its pose stored but raises no event.
  if (previous == map) return;
  localized_ = map;
  // The new map is placed before the events go out, so handlers find it at its new position. The
  // previous map hears of its loss before the new one hears of its success.
  if (map) PlaceLocalizedMap();
  if (previous) GetEngine().Protected([&] { previous->NotifyLocalized(false); });
  if (map) GetEngine().Protected([&] { map->NotifyLocalized(true); });
}

void SparseSpatialMapWorker::PlaceLocalizedMap() {
  if (!localized_ || BuilderMapController()) return;
  // The stored pose is relative to the device's world, so it is carried into the scene on each
  // call. Without rotations, a device world at (1, 0, 0) and a map pose of (0, 0, 2) give (1, 0,
  // 2).
  const Pose inScene = ArSystem::Of(GetEngine()).DeviceToScene() * localizedPose_;
  localized_->GetTransform().SetPositionAndRotation(inScene.position, inScene.rotation);
}

}  // namespace ar
