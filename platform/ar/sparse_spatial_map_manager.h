#pragma once
// Access to the local map cache of the sparse maps: whether there is one on this device, and clearing it.

#include <memory>

namespace engine {
class Engine;
}

namespace ar {

class SparseSpatialMapManager {
 public:
  static bool IsAvailable(engine::Engine& engine);
  // Throws std::runtime_error when the cache is not available.
  static std::unique_ptr<SparseSpatialMapManager> Create(engine::Engine& engine);

  SparseSpatialMapManager(const SparseSpatialMapManager&) = delete;
  SparseSpatialMapManager& operator=(const SparseSpatialMapManager&) = delete;
  ~SparseSpatialMapManager() { Release(); }

  // Removes every map cached on the device; throws when they cannot be removed or after Release.
  void Clear();
  // Lets go of the cache; a second call does nothing.
  void Release() { engine_ = nullptr; }

 private:
  explicit SparseSpatialMapManager(engine::Engine& engine) : engine_(&engine) {}
  engine::Engine* engine_;
};

}  // namespace ar
