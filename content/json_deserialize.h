#pragma once
// The content loader: finds the content configuration and builds one image target per model, one model
// after another, reporting each load to the host through the bridge.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/ar_config_data.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace assets {
class AssetArchive;
}  // namespace assets
namespace io {
class Request;
}  // namespace io
namespace engine {
class Log;
}

class JsonDeserialize : public engine::Script {
 public:
  static constexpr const char* kContentRoot = "ar_files";
  static constexpr const char* kConfigFile = "mivoArConfig.json";
  static constexpr const char* kTargetPrefix = "ImageTarget-";
  static constexpr float kPictureScale = 0.09f;
  // Where the AR scene keeps the image tracker and the render camera that the loader hooks targets up to:
  // two children of one root object. The scene builder (app/scenes.cpp) makes them from these names.
  static constexpr std::string_view kTrackerRoot = "Lumo_ImageTracker-1";
  static constexpr std::string_view kTrackerName = "ImageTracker";
  static constexpr std::string_view kRenderCameraName = "RenderCamera";
  // "Lumo_ImageTracker-1/ImageTracker" and "Lumo_ImageTracker-1/RenderCamera", for engine.Find.
  static std::string TrackerPath() { return std::string(kTrackerRoot) + "/" + std::string(kTrackerName); }
  static std::string RenderCameraPath() {
    return std::string(kTrackerRoot) + "/" + std::string(kRenderCameraName);
  }

  // Set once a configuration has been applied by this loader's start-up task.
  bool isInit = false;

  // A model name becomes a folder and a file name and is part of a target's name: it must be one plain
  // name, never a path.
  static bool IsSafeModelName(const std::string& name);

  JsonDeserialize() = default;
  JsonDeserialize(const JsonDeserialize&) = delete;

  // Reads the configuration again and reloads the model of that name.
  void LoadConfigToModel(const std::string& name);

  // The start-up task: reads the configuration and loads every model in order.
  engine::Task readConfig();
  // The per-model loading routine.
  engine::Task loadOtherObject(std::string modelsPath, ArModel reqModel);

  // The configuration and the models folder that goes with it: the app data folder's, else the shipped
  // one. `steps`, when given, hears where it is looked for.
  struct Lookup {
    ArConfigData config;
    std::string modelsFolder;
  };
  std::optional<Lookup> FindConfiguration(engine::Log* steps = nullptr);

  // The target built last for a model, if it still exists.
  engine::SceneObject* BuiltTarget(const std::string& modelName) const;

 protected:
  void OnBeforeFirstFrame() override;
  void OnDestroyed() override;

 private:
  // Starts the model's archive request and its picture decode, so they run while the models before it are
  // built; its routine takes the request over.
  void Prefetch(const std::string& modelsPath, const ArModel& model);
  // The request Prefetch started for this archive, handed over once; none if there is none.
  std::shared_ptr<io::Request> TakeStarted(const std::string& modelName, const std::string& archivePath);
  // Starts decoding a target picture, to be dropped when this loader goes if no target took it.
  void PrefetchPicture(const std::string& path);
  void Report(const std::string& modelName, int errorCode);
  // Report, with an error of the call-out logged instead of ending the routine.
  void ReportProtected(const std::string& modelName, int errorCode);
  void HookUp(engine::SceneObject*& target, const ArModel& model, const std::string& modelFolder,
              const std::string& pictureName, bool fromShippedData);
  // Unloads the archives that no built target uses any more.
  void Unload(const std::vector<engine::Ref<assets::AssetArchive>>& archives);

  std::map<std::string, engine::Ref<engine::SceneObject>> built_;
  // The archive each built target was copied from; none for a locked model.
  std::map<std::string, engine::Ref<assets::AssetArchive>> archiveOf_;
  // Archive requests started ahead of their routines, by model name, with the archive's path.
  struct Started {
    std::string archivePath;
    std::shared_ptr<io::Request> request;
  };
  std::map<std::string, Started> started_;
  // Per model read ahead: its folder and the picture found in it, so its load need not search again.
  std::map<std::string, std::pair<std::string, std::string>> pictureNames_;
  // Pictures this loader asked to be decoded; the ones no target took are dropped when it goes.
  std::set<std::string> prefetched_;
};
