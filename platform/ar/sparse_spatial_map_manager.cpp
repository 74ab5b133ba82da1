/*
 * Gates access to the device's map cache: creation fails when no cache is available, and the
 * object keeps only an engine pointer, whose null value marks it as released.
 */
#include "platform/ar/sparse_spatial_map_manager.h"

#include <stdexcept>

#include "platform/ar/map_cache.h"
#include "platform/engine/engine.h"

namespace ar {

bool SparseSpatialMapManager::IsAvailable(engine::Engine& engine) {
  return MapCache(engine).Available();
}

std::unique_ptr<SparseSpatialMapManager> SparseSpatialMapManager::Create(engine::Engine& engine) {
  if (!IsAvailable(engine))
    throw std::runtime_error("SparseSpatialMapManager: no local map cache on this device");
  // std::make_unique could not reach the private constructor.
  return std::unique_ptr<SparseSpatialMapManager>(new SparseSpatialMapManager(engine));
}

void SparseSpatialMapManager::Clear() {
  if (!engine_) throw std::runtime_error("SparseSpatialMapManager::Clear: the manager was released");
  MapCache(*engine_).Clear();
}

}  // namespace ar
