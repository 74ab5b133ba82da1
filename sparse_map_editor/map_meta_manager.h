#pragma once
// The store of map metadata files: one "<ID>.meta" file per map in the "SparseSpatialMap" folder of the
// app data folder. Each call reads or writes the disk afresh; nothing is cached but the folder's path.

#include <string>
#include <string_view>

#include "platform/engine/engine_static.h"
#include "sparse_map_editor/map_meta.h"

namespace engine {
class Engine;
}

namespace SpatialMap_SparseSpatialMap {

class MapMetaManager {
 public:
  static constexpr const char* kFolderName = "SparseSpatialMap";
  static constexpr const char* kExtension = ".meta";

  // Every metadata file of the folder, in the order the folder lists them. A file that cannot be read or
  // parsed is logged and left out; an empty one yields nothing. Throws when the folder cannot be made.
  static MapMetaList LoadAll(engine::Engine& engine);
  // Writes the file of meta.Map.ID, replacing it whole; false, with one log line naming the file, when
  // the ID cannot name a file of the folder or the file cannot be written (the old file stays intact).
  // `failure`, when given, receives the reason for the user.
  static bool Save(engine::Engine& engine, const MapMeta& meta, std::string* failure = nullptr);
  // Deletes the file of meta.Map.ID; false without a log line when there is none (`failure` stays
  // empty), false with one and the reason in `failure` for an ID that cannot name a file of the folder
  // or a file that cannot be deleted.
  static bool Delete(engine::Engine& engine, const MapMeta& meta, std::string* failure = nullptr);

  // 1 to 128 of A-Z, a-z, 0-9, '_' and '-', and no reserved device name (CON, PRN, AUX, NUL, COM1-9,
  // LPT1-9, in any case), so the ID names one file of the folder on every platform.
  static bool IsStorableId(std::string_view id);

  // The folder, per engine: set on first use, dropped when the engine goes away.
  static inline engine::EngineStatic<std::string> root{"MapMetaManager.root",
                                                       engine::EngineStaticKind::EachEngine};

 private:
  static std::string GetRootPath(engine::Engine& engine);
  static std::string GetPath(engine::Engine& engine, const std::string& id);
};

}  // namespace SpatialMap_SparseSpatialMap
