/*
 * Makes the newest collection the engine's current one and finds templates by a linear search that
 * passes over entries without an object.
 */
#include "sparse_map_editor/prop_collection.h"

#include "platform/engine/engine.h"

namespace SpatialMap_SparseSpatialMap {

void PropCollection::OnCreated() {
  Instance.Set(GetEngine(), this);
}

const Templet* PropCollection::Find(std::string_view name) const {
  for (const Templet& templet : Templets) {
    if (templet.Object && templet.Object->Name() == name) return &templet;
  }
  return nullptr;
}

}  // namespace SpatialMap_SparseSpatialMap
