/*
 * Turns a map ID into a file path and moves metadata records between that file and memory as JSON.
 * Save and Delete share one course: check the ID, build the path, touch the disk, and turn an
 * exception into a log line, a reason and false. LoadAll instead skips what it cannot read and
 * goes on. The folder path is remembered per engine, while the folder itself is created on demand
 * by each call that reaches the disk.
 */
#include "sparse_map_editor/map_meta_manager.h"

#include <cctype>
#include <exception>
#include <optional>

#include "platform/ar/map_cache.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "platform/engine/json_record.h"
#include "platform/engine/printable_text.h"

namespace SpatialMap_SparseSpatialMap {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
    // the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool IsReservedDeviceName(std::string_view id) {
  for (const char* name : {"CON", "PRN", "AUX", "NUL"}) {
    if (EqualsIgnoringCase(id, name)) return true;
  }
  // Exactly four characters ending in 1 to 9: "com1" is reserved, while "COM0" and "COM10" are
  // ordinary names.
  if (id.size() == 4 && id[3] >= '1' && id[3] <= '9') {
    return EqualsIgnoringCase(id.substr(0, 3), "COM") || EqualsIgnoringCase(id.substr(0, 3), "LPT");
  }
  return false;
}

std::string RootOf(engine::Engine& engine) {
  return engine::FileService::Combine(engine.AppDataFolder(), MapMetaManager::kFolderName);
}

// The path a refused ID would have named, for the log line; nothing on disk is touched.
std::string RefusedPath(engine::Engine& engine, std::string_view id) {
  return RootOf(engine) + "/" + engine::PrintableText(id) + MapMetaManager::kExtension;
}

// What the user is told: the file error's reason alone ("No space left on device"), else the message.
std::string ReasonOf(const std::exception& e) {
  if (const auto* file = dynamic_cast<const engine::FileError*>(&e)) return file->Reason();
  return e.what();
}

}  // namespace

bool MapMetaManager::IsStorableId(std::string_view id) {
  return ar::IsValidMapId(id) && !IsReservedDeviceName(id);
}

std::string MapMetaManager::GetRootPath(engine::Engine& engine) {
  std::string path = root.Get(engine);
  if (path.empty()) {
    path = RootOf(engine);
    root.Set(engine, path);
  }
  // Runs also when the path is already known, so a folder removed in the meantime comes back.
  engine.Files().CreateDirectory(path);
  return path;
}

std::string MapMetaManager::GetPath(engine::Engine& engine, const std::string& id) {
  // The ID goes into the path unchanged, so callers must have passed it through IsStorableId
  // first.
  return GetRootPath(engine) + "/" + id + kExtension;
}

MapMetaList MapMetaManager::LoadAll(engine::Engine& engine) {
  MapMetaList metas;
  // Stands outside the try: failing to create the folder reaches the caller, whereas failing to
  // list it only gives an empty result.
  const std::string folder = GetRootPath(engine);
  engine::FileService& files = engine.Files();
  std::vector<std::string> entries;
  try {
    entries = files.ListFiles(folder);
  } catch (const std::exception& e) {
    engine.GetLog().Info(engine::PrintableText(e.what()));
    return metas;
  }
  for (const std::string& path : entries) {
    if (!engine::FileService::GetFileName(path).ends_with(kExtension)) continue;
    // One try per file, so a damaged file costs its own entry and not the rest of the list.
    try {
      std::optional<MapMeta> meta = engine::JsonRead<MapMeta>(files.ReadAllText(path));
      if (meta) metas.push_back(std::make_shared<MapMeta>(std::move(*meta)));
    } catch (const std::exception& e) {
      // The file's name and what the reader quotes of it may be any bytes.
      engine.GetLog().Info(engine::PrintableText(path + ": " + e.what()));
    }
  }
  return metas;
}

bool MapMetaManager::Save(engine::Engine& engine, const MapMeta& meta, std::string* failure) {
  // Checked before any path is used, since an ID with a separator could lead out of the folder.
  // The log line takes the printable form, as a refused ID may contain any bytes.
  if (!IsStorableId(meta.Map.ID)) {
    engine.GetLog().Info("Map meta not saved: the map ID cannot name a file: " +
                         RefusedPath(engine, meta.Map.ID));
    if (failure) *failure = "the map ID cannot name a file";
    return false;
  }
  // Worked out without touching the disk, so the catch can name the file even when GetPath throws
  // while creating the folder.
  std::string path = RootOf(engine) + "/" + meta.Map.ID + kExtension;
  try {
    path = GetPath(engine, meta.Map.ID);
    engine.Files().WriteAllText(path, engine::JsonWrite(meta));
    return true;
  } catch (const std::exception& e) {
    engine.GetLog().Info("Map meta not saved: " + path + ": " + e.what());
    if (failure) *failure = ReasonOf(e);
    return false;
  }
}

// The reason is written only on failure and never cleared here, so callers that test it must pass
// in an empty string.
bool MapMetaManager::Delete(engine::Engine& engine, const MapMeta& meta, std::string* failure) {
  if (!IsStorableId(meta.Map.ID)) {
    engine.GetLog().Info("Map meta not deleted: the map ID cannot name a file: " +
                         RefusedPath(engine, meta.Map.ID));
    if (failure) *failure = "the map ID cannot name a file";
    return false;
  }
  std::string path = RootOf(engine) + "/" + meta.Map.ID + kExtension;
  try {
    path = GetPath(engine, meta.Map.ID);
    // Leaves the reason untouched, which is how the grid tells a file that was already gone from
    // one that could not be deleted.
    if (!engine.Files().FileExists(path)) return false;
    engine.Files().DeleteFile(path);
    return true;
  } catch (const std::exception& e) {
    engine.GetLog().Info("Map meta not deleted: " + path + ": " + e.what());
    if (failure) *failure = ReasonOf(e);
    return false;
  }
}

}  // namespace SpatialMap_SparseSpatialMap
