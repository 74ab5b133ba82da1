#pragma once
// The local map cache: maps downloaded from or hosted in the map service, kept in the app data folder so
// that loading a map again needs no download.

#include <optional>
#include <string>
#include <string_view>

#include "platform/ar/map_service.h"

namespace engine {
class Engine;
}

namespace ar {

// Map IDs name files, so only 1 to 128 letters, digits, '-' and '_' are accepted.
bool IsValidMapId(std::string_view id);

class MapCache {
 public:
  static constexpr const char* kFolderName = "SparseSpatialMapCache";

  explicit MapCache(engine::Engine& engine) : engine_(engine) {}

  // Without an app data folder there is no cache.
  bool Available() const;
  std::string Folder() const;
  // None when the map is not cached; a cache file that cannot be read is logged and left alone.
  std::optional<SparseMapPayload> Read(const std::string& id) const;
  // Throws std::invalid_argument for an invalid ID and engine::FileError when the file cannot be written.
  void Write(const SparseMapPayload& map) const;
  // Deletes every cached map; throws when the cache cannot be reached or deleted.
  void Clear() const;

 private:
  std::string FilePath(const std::string& id) const;

  engine::Engine& engine_;
};

}  // namespace ar
