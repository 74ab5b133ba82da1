#pragma once
// The sparse map worker of an AR session: builds the map bound to it as builder from the points the device
// sees, and localises the device against the maps loaded for it.

#include <string>
#include <vector>

#include "platform/ar/ar_types.h"
#include "platform/ar/map_system.h"
#include "platform/ar/pose.h"
#include "platform/ar/sparse_point_sensor.h"
#include "platform/ar/sparse_spatial_map_localizer.h"
#include "platform/ar/sparse_spatial_map_source.h"
#include "platform/engine/event.h"
#include "platform/engine/live_list.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace ar {

class SparseSpatialMap;

class SparseSpatialMapWorker : public MapFrameListener {
 public:
  SparseSpatialMapWorker() : localizer_(*this) {}
  // A copy takes the settings and the bindings, not the maps or the localisation state.
  SparseSpatialMapWorker(const SparseSpatialMapWorker& other);

  // Raised for every map of this worker when its load attempt has ended, right after the map's own event.
  engine::Event<SparseSpatialMapWorker, engine::Ref<SparseSpatialMap>, SparseSpatialMapInfo, bool,
                std::string>
      MapLoad;

  // The map bound with the builder source kind, if any.
  SparseSpatialMap* BuilderMapController() const;
  SparseSpatialMapLocalizer* Localizer() { return &localizer_; }
  const SparseSpatialMapLocalizer* Localizer() const { return &localizer_; }
  // Building while a builder map is bound, else localising.
  SparseWorkingMode WorkingMode() const;
  // The device's motion tracking while this worker runs; not tracking otherwise.
  TrackingStatus MotionTrackingStatus() const;
  // The localised map; while building, the map being built.
  SparseSpatialMap* LocalizedMap() const;
  // The live maps bound to this worker, in the order they were bound.
  std::vector<SparseSpatialMap*> Maps() const;

  template <class V>
  void Fields(V& v) {
    v("MapLoad", MapLoad);
  }

  void UpdateMapping() override;

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  friend class SparseSpatialMap;
  friend class SparseSpatialMapLocalizer;
  void Bind(SparseSpatialMap& map);
  void Unbind(SparseSpatialMap& map);
  void Localize();
  void SetLocalized(SparseSpatialMap* map, const Pose& pose);
  void PlaceLocalizedMap();
  void RaiseMapLoad(SparseSpatialMap& map, const SparseSpatialMapInfo& info, bool success,
                    const std::string& error);

  SparseSpatialMapLocalizer localizer_;
  engine::LiveList<SparseSpatialMap> maps_;
  engine::Ref<SparseSpatialMap> localized_;
  // Where the localised map's origin sits in the device's world.
  Pose localizedPose_;
  // What the device saw this frame, kept so its buffer is reused.
  std::vector<ObservedPoint> observed_;
};

}  // namespace ar
