/*
 * Keeps each map as one JSON file, named by its ID, in a folder under the app data folder. Read
 * treats an absent, unreadable or mismatched file as a map that is not cached, so its caller can
 * go to the map service, while Write and Clear throw when they cannot do their work.
 */
#include "platform/ar/map_cache.h"

#include <stdexcept>
#include <vector>

#include "platform/ar/stored_map_record.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "platform/engine/json_record.h"

namespace ar {

namespace {
// Written into each file and compared on reading; a file with another number counts as not cached
// until Write replaces it.
constexpr int kCacheVersion = 1;
constexpr const char* kExtension = ".map";

using CachedMap = StoredMapRecord;
}  // namespace

// Separators and dots are refused, so an ID such as "../a" cannot lead out of the cache folder.
bool IsValidMapId(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool MapCache::Available() const {
  return !engine_.AppDataFolder().empty();
}

std::string MapCache::Folder() const {
  return engine::FileService::Combine(engine_.AppDataFolder(), kFolderName);
}

std::string MapCache::FilePath(const std::string& id) const {
  return engine::FileService::Combine(Folder(), id + kExtension);
}

std::optional<SparseMapPayload> MapCache::Read(const std::string& id) const {
  if (!Available() || !IsValidMapId(id)) return std::nullopt;
  const std::string path = FilePath(id);
  engine::FileService& files = engine_.Files();
  try {
    if (!files.FileExists(path)) return std::nullopt;
    const std::optional<CachedMap> cached = engine::JsonRead<CachedMap>(files.ReadAllText(path));
    // The stored ID is compared too, because on a file system that ignores case "Map1" and "map1"
    // open the same file.
    if (!cached || cached->Version != kCacheVersion || cached->ID != id) {
      engine_.GetLog().Warning("Sparse map cache: " + path + " is not a cached map of version 1 for " + id +
                               "; the map service is asked instead");
      return std::nullopt;
    }
    return SparseMapPayload{cached->ID, cached->Name, cached->Points};
  } catch (const std::exception& e) {
    engine_.GetLog().Warning("Sparse map cache: " + path + " cannot be read (" + e.what() +
                             "); the map service is asked instead");
    return std::nullopt;
  }
}

void MapCache::Write(const SparseMapPayload& map) const {
  // Both checks come before the disk is touched, so a refused map leaves no folder or file behind.
  if (!IsValidMapId(map.id)) throw std::invalid_argument("MapCache::Write: invalid map ID");
  if (!Available()) throw std::runtime_error("MapCache::Write: there is no app data folder");
  CachedMap cached{kCacheVersion, map.id, map.name, map.points};
  // Done on each write, since the folder is absent before the first one and after Clear.
  engine_.Files().CreateDirectory(Folder());
  engine_.Files().WriteAllText(FilePath(map.id), engine::JsonWrite(cached));
}

void MapCache::Clear() const {
  if (!Available()) throw std::runtime_error("MapCache::Clear: there is no app data folder");
  engine_.Files().DeleteDirectory(Folder(), true);
}

}  // namespace ar
