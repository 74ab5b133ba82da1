#pragma once
// The metadata of one stored map: which map of the map service it is, and the props placed in it, each
// with its transform relative to the map. One JSON file per map holds it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ar/sparse_spatial_map_source.h"

namespace SpatialMap_SparseSpatialMap {

// The map service's identity of a map: the record a sparse map takes as its map-service source.
using MapIdentity = ar::SparseSpatialMapSource;

class MapMeta {
 public:
  class PropInfo {
   public:
    std::string Name;
    std::vector<float> Position = std::vector<float>(3, 0.0f);
    std::vector<float> Rotation = std::vector<float>(4, 0.0f);
    std::vector<float> Scale = std::vector<float>(3, 0.0f);

    template <class V>
    void Fields(V& v) {
      v("Name", Name);
      v("Position", Position);
      v("Rotation", Rotation);
      v("Scale", Scale);
    }
  };

  MapIdentity Map;
  std::vector<PropInfo> Props;

  // For the reader.
  MapMeta() = default;
  // A new identity with copies of the map info's ID and Name; the prop list is taken over, not copied.
  MapMeta(const ar::SparseSpatialMapInfo& info, std::vector<PropInfo> props)
      : Map{info.ID, info.Name}, Props(std::move(props)) {}

  template <class V>
  void Fields(V& v) {
    v("Map", Map);
    v("Props", Props);
  }
};

// Lists of metadata share their records: a selection and a map session see the same record as the list
// they came from.
using MapMetaList = std::vector<std::shared_ptr<MapMeta>>;

}  // namespace SpatialMap_SparseSpatialMap
