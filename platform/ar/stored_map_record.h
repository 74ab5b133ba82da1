#pragma once
// A sparse map as it is kept on disk, in the local map cache and in the simulated map service alike.

#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace ar {

struct StoredMapRecord {
  int Version = 0;
  std::string ID;
  std::string Name;
  std::vector<engine::Vector3> Points;

  template <class V>
  void Fields(V& v) {
    v("Version", Version);
    v("ID", ID);
    v("Name", Name);
    v("Points", Points);
  }
};

}  // namespace ar
