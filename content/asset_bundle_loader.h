#pragma once
// Reads content configurations and opens the asset archives shipped with the app.

#include <optional>
#include <string>

#include "content/ar_config_data.h"

namespace assets {
class AssetArchive;
}
namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

class AssetBundleLoader {
 public:
  // A configuration from a plain file; none when there is no file or its text holds no JSON value.
  // A text that is not JSON, or a value of the wrong type, raises an error.
  static std::optional<ArConfigData> LoadArConfigData(engine::Engine& engine, const std::string& configPath);
  // A configuration through a blocking request, which also reaches a shipped data folder inside the app
  // package; a failed request gives none.
  static std::optional<ArConfigData> LoadArConfigDataFromLocal(engine::Engine& engine,
                                                               const std::string& configPath);
  // The template of that name from the archive at shipped data folder / model name / model name, opened
  // synchronously; none when the archive cannot be opened or holds no such template.
  static engine::SceneObject* LoadAssetBundleFromSteamAsset(engine::Engine& engine,
                                                            const std::string& modelName,
                                                            const std::string& templateName);
  // The archive at shipped data folder / model name / model name, opened synchronously; none when it
  // cannot be opened (the archive store logs why).
  static assets::AssetArchive* LoadSteamAssetArchive(engine::Engine& engine, const std::string& modelName);
  // Where a model's shipped archive lies: shipped data folder / model name / model name.
  static std::string ShippedArchivePath(engine::Engine& engine, const std::string& modelName);
};
