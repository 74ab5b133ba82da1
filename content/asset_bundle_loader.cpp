#include "content/asset_bundle_loader.h"

#include "platform/assets/archive_store.h"
#include "platform/assets/asset_archive.h"
#include "platform/engine/engine.h"
#include "platform/engine/json_record.h"
#include "platform/io/requests.h"

std::optional<ArConfigData> AssetBundleLoader::LoadArConfigData(engine::Engine& engine,
                                                                const std::string& configPath) {
  engine.GetLog().Info("load config in " + configPath);
  // A missing file is an ordinary outcome, logged as information only; JsonDeserialize then turns
  // to the shipped configuration.
  if (!engine.Files().FileExists(configPath)) {
    engine.GetLog().Info("config file not found!");
    return std::nullopt;
  }
  return engine::JsonRead<ArConfigData>(engine.Files().ReadAllText(configPath));
}

std::optional<ArConfigData> AssetBundleLoader::LoadArConfigDataFromLocal(engine::Engine& engine,
                                                                         const std::string& configPath) {
  auto request = engine.Service<io::Requests>().GetBlocking(configPath);
  // A failed request leaves an empty text, which holds no configuration.
  return engine::JsonRead<ArConfigData>(request->Succeeded() ? request->Text() : std::string());
}

engine::SceneObject* AssetBundleLoader::LoadAssetBundleFromSteamAsset(engine::Engine& engine,
                                                                      const std::string& modelName,
                                                                      const std::string& templateName) {
  assets::AssetArchive* archive = LoadSteamAssetArchive(engine, modelName);
  return archive ? archive->Template(templateName) : nullptr;
}

assets::AssetArchive* AssetBundleLoader::LoadSteamAssetArchive(engine::Engine& engine,
                                                               const std::string& modelName) {
  return engine.Service<assets::ArchiveStore>().LoadFromFile(ShippedArchivePath(engine, modelName));
}

std::string AssetBundleLoader::ShippedArchivePath(engine::Engine& engine, const std::string& modelName) {
  // JsonDeserialize matches a read-ahead archive by comparing this exact string, so both sides
  // must get the path from here.
  return engine::FileService::Combine(engine::FileService::Combine(engine.ShippedDataFolder(), modelName),
                                      modelName);
}
