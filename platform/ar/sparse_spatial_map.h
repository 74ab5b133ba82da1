#pragma once
// A sparse spatial map in the scene: either the map a worker builds from the camera, or a stored map
// loaded from the local map cache or the map service. Its object carries the map's own coordinates, so
// things placed under it stay on the map once it is localised.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/image.h"
#include "platform/ar/map_service.h"
#include "platform/ar/sparse_point_sensor.h"
#include "platform/ar/sparse_spatial_map_source.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace ar {

class SparseSpatialMapWorker;

enum class SparseMapSourceKind { MapBuilder, MapService };

// How the point cloud is drawn as particles.
struct PointCloudParticleParameters {
  engine::Color startColor{1, 1, 1, 1};
  float startSize = 0.015f;
};

class SparseSpatialMap : public engine::Script {
 public:
  SparseSpatialMap() = default;
  // A copy takes the settings and the bindings, not the loaded points or a running load or host.
  SparseSpatialMap(const SparseSpatialMap& other);
  ~SparseSpatialMap() override;

  SparseMapSourceKind sourceKind = SparseMapSourceKind::MapService;
  // Which stored map to load, for the map-service source kind.
  SparseSpatialMapSource mapServiceSource;
  engine::Ref<SparseSpatialMapWorker> mapWorker;
  bool showPointCloud = true;

  // (map info, success, error text): the load attempt has ended.
  engine::Event<SparseSpatialMap, SparseSpatialMapInfo, bool, std::string> MapLoad;
  // (map info, success, error text): the hosting attempt has ended; on success the info holds the new ID.
  engine::Event<SparseSpatialMap, SparseSpatialMapInfo, bool, std::string> MapHost;
  engine::Event<SparseSpatialMap> MapLocalized;
  engine::Event<SparseSpatialMap> MapStopLocalize;

  // Absent until the map has loaded or been hosted.
  const std::optional<SparseSpatialMapInfo>& MapInfo() const { return info_; }
  // Points in the map's local coordinates.
  const std::vector<engine::Vector3>& PointCloud() const { return points_; }
  bool IsLoaded() const { return loaded_; }
  bool IsHosting() const { return hosting_; }

  PointCloudParticleParameters PointCloudParticleParameter() const { return particles_; }
  // Writing the parameters back recolours the displayed point cloud.
  void SetPointCloudParticleParameter(const PointCloudParticleParameters& parameters) {
    particles_ = parameters;
  }
  // The point cloud is on screen: display switched on, the map running and holding points.
  bool PointCloudShown() const { return showPointCloud && IsActiveAndEnabled() && !points_.empty(); }

  // Points of the map near the ray through a normalised view point (0..1, origin lower left), nearest
  // first, in the map's local coordinates; empty when nothing is hit.
  std::vector<engine::Vector3> HitTest(engine::Vector2 viewPoint) const;

  // Starts hosting the built map under `name`; the preview, if any, is copied. Throws std::runtime_error
  // at once when hosting cannot start; the outcome arrives later through MapHost.
  void Host(const std::string& name, const std::optional<Image>& preview = std::nullopt);

  // "sourceKind": 0 a map being built, 1 a map of the map service.
  template <class V>
  void Fields(V& v) {
    v("sourceKind", sourceKind);
    v("ID", mapServiceSource.ID);
    v("Name", mapServiceSource.Name);
    v("mapWorker", mapWorker);
    v("showPointCloud", showPointCloud);
    v("MapLoad", MapLoad);
    v("MapHost", MapHost);
    v("MapLocalized", MapLocalized);
    v("MapStopLocalize", MapStopLocalize);
  }

 protected:
  void OnEnabled() override;
  void OnBeforeFirstFrame() override;
  void OnFrame() override;
  void OnDisabled() override;

 private:
  friend class SparseSpatialMapWorker;
  // Follows changes of the worker field and starts the load once everything it needs is there.
  void Sync();
  void StartLoad();
  void FinishLoad(const SparseMapPayload& map);
  void FailLoad(const std::string& error);
  void AddObservedPoints(const std::vector<ObservedPoint>& points);
  // The worker localised this map (or stopped localising it).
  void NotifyLocalized(bool localized) {
    if (localized) {
      MapLocalized.Raise();
    } else {
      MapStopLocalize.Raise();
    }
  }

  engine::Ref<SparseSpatialMapWorker> boundWorker_;
  bool started_ = false;
  bool loadStarted_ = false;
  bool loaded_ = false;
  bool hosting_ = false;
  std::optional<SparseSpatialMapInfo> info_;
  std::vector<engine::Vector3> points_;
  // Ids of the points added from the device, sorted, so a frame's points are checked in one walk.
  std::vector<std::uint64_t> knownIds_;
  PointCloudParticleParameters particles_;
};

}  // namespace ar
