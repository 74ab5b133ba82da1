#pragma once
// Which stored map a sparse map stands for: the map service's ID and the map's name. The same record is
// the map's info once it has loaded or been hosted, and editors store it as they find it.

#include <string>

namespace ar {

struct SparseSpatialMapSource {
  std::string ID;
  std::string Name;

  template <class V>
  void Fields(V& v) {
    v("ID", ID);
    v("Name", Name);
  }
  friend bool operator==(const SparseSpatialMapSource&, const SparseSpatialMapSource&) = default;
};

// ID and Name of a loaded or hosted map.
using SparseSpatialMapInfo = SparseSpatialMapSource;

}  // namespace ar
