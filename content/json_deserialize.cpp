#include "content/json_deserialize.h"

#include "content/asset_bundle_loader.h"
#include "content/model_image_target.h"
#include "host_bridge/native_message_bridge.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/picture_cache.h"
#include "platform/ar/picture_coloring.h"
#include "platform/assets/archive_store.h"
#include "platform/assets/asset_archive.h"
#include "platform/assets/requests.h"
#include "platform/engine/engine.h"

namespace {

using engine::FileService;

// A name from the configuration becomes a folder and file name: it must name exactly one entry inside the
// models folder on every platform.
bool IsSafeModelName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string WithoutClone(std::string name) {
  static const std::string kClone = "(Clone)";
  for (auto at = name.find(kClone); at != std::string::npos; at = name.find(kClone))
    name.erase(at, kClone.size());
  return name;
}

}  // namespace

void JsonDeserialize::OnBeforeFirstFrame() {
  StartTask(readConfig());
}

void JsonDeserialize::OnDestroyed() {
  GetEngine().Service<assets::ArchiveStore>().UnloadAll();
}

std::optional<JsonDeserialize::Lookup> JsonDeserialize::FindConfiguration() {
  engine::Engine& engine = GetEngine();
  const std::string contentRoot = FileService::Combine(engine.AppDataFolder(), kContentRoot);
  Lookup lookup;
  lookup.modelsFolder = FileService::Combine(contentRoot, "models");
  auto config = AssetBundleLoader::LoadArConfigData(engine, FileService::Combine(contentRoot, kConfigFile));
  if (!config) {
    lookup.modelsFolder = engine.ShippedDataFolder();
    config = AssetBundleLoader::LoadArConfigDataFromLocal(
        engine, FileService::Combine(engine.ShippedDataFolder(), kConfigFile));
  }
  if (!config) return std::nullopt;
  lookup.config = std::move(*config);
  return lookup;
}

engine::Task JsonDeserialize::readConfig() {
  engine::Engine& engine = GetEngine();
  engine::Log& log = engine.GetLog();
  log.Info("========Json readConfig start");
  const std::string contentRoot = FileService::Combine(engine.AppDataFolder(), kContentRoot);
  std::string modelsFolder = FileService::Combine(contentRoot, "models");
  log.Info("========Json readConfig from sd");
  auto config = AssetBundleLoader::LoadArConfigData(engine, FileService::Combine(contentRoot, kConfigFile));
  if (!config) {
    modelsFolder = engine.ShippedDataFolder();
    config = AssetBundleLoader::LoadArConfigDataFromLocal(
        engine, FileService::Combine(engine.ShippedDataFolder(), kConfigFile));
    log.Info("========Json readConfig from local complete");
  }
  if (!config || isInit) {
    log.Info("========Json readConfig from local fail");
    co_await engine::NextFrame{};
    co_return;
  }
  log.Info("========Json readConfig from local success");
  isInit = true;
  for (const ArModel& model : config->models) {
    co_await StartTask(loadOtherObject(modelsFolder, model));
  }
  co_await engine::NextFrame{};
}

void JsonDeserialize::LoadConfigToModel(const std::string& name) {
  auto lookup = FindConfiguration();
  if (!lookup) return;
  for (const ArModel& model : lookup->config.models) {
    if (model.modelName == name) {
      StartTask(loadOtherObject(lookup->modelsFolder, model));
      return;
    }
  }
}

engine::SceneObject* JsonDeserialize::BuiltTarget(const std::string& modelName) const {
  auto it = built_.find(modelName);
  return it == built_.end() ? nullptr : it->second.Get();
}

void JsonDeserialize::Report(const std::string& modelName, int errorCode) {
  if (NativeMessageBridge* bridge = NativeMessageBridge::Its())
    bridge->OnModelLoadFinish(modelName, errorCode);
}

engine::Task JsonDeserialize::loadOtherObject(std::string modelsPath, ArModel reqModel) {
  engine::Engine& engine = GetEngine();
  engine::Log& log = engine.GetLog();
  const std::string& name = reqModel.modelName;
  if (!IsSafeModelName(name)) {
    log.Info("=====loadOtherObject fail");
    Report(name, -1);
    co_await engine::NextFrame{};
    co_return;
  }
  const std::string templateName = kTargetPrefix + name;
  const std::string modelFolder = FileService::Combine(modelsPath, name);
  std::string pictureName = name + ".png";
  bool fromShippedData = modelsPath.starts_with(engine.ShippedDataFolder());

  if (!fromShippedData && engine.Files().DirectoryExists(modelFolder)) {
    for (const std::string& file : engine.Files().ListFiles(modelFolder)) {
      const std::string fileName = FileService::GetFileName(file);
      if (EndsWith(fileName, ".png") || EndsWith(fileName, ".jpg")) {
        pictureName = fileName;
        break;
      }
    }
  }

  engine::SceneObject* target = nullptr;
  if (reqModel.isLock) {
    target = &engine.CreateObject(templateName);
    target->AddComponent<ModelImageTarget>();
    fromShippedData = fromShippedData || !engine.Files().DirectoryExists(modelFolder);
    log.Info(std::string("model is in local?: ") + (fromShippedData ? "True" : "False"));
  } else {
    bool fallBack = fromShippedData;
    if (!fromShippedData) {
      // The picture decodes on another thread while the archive is fetched.
      ar::PictureCache::Of(engine).Prefetch(FileService::Combine(modelFolder, pictureName));
      const std::string archivePath = FileService::Combine(modelFolder, name);
      auto request = engine.Service<assets::Requests>().GetArchive("file://" + archivePath);
      co_await engine::WaitFor(request);
      assets::AssetArchive* archive = request->Succeeded() ? request->Archive() : nullptr;
      if (!archive) {
        log.Info("model not found in sandbox: " + archivePath);
        fallBack = true;
      } else {
        log.Info("model found in sandbox: " + archivePath);
        target = archive->Template(templateName);
        fallBack = target == nullptr;
      }
      if (fallBack) ar::PictureCache::Of(engine).Forget(FileService::Combine(modelFolder, pictureName));
    }
    if (fallBack) {
      target = AssetBundleLoader::LoadAssetBundleFromSteamAsset(engine, name, templateName);
      fromShippedData = true;
    }
  }

  if (!target) {
    log.Info("=====loadOtherObject fail");
    Report(name, -1);
  } else {
    bool hookedUp = false;
    try {
      HookUp(target, reqModel, modelFolder, pictureName, fromShippedData);
      hookedUp = true;
    } catch (const std::exception& e) {
      log.Warning("loading " + name + " failed: " + e.what());
    }
    Report(name, hookedUp ? 0 : -1);
  }
  co_await engine::NextFrame{};
}

void JsonDeserialize::HookUp(engine::SceneObject*& target, const ArModel& model,
                             const std::string& modelFolder, const std::string& pictureName,
                             bool fromShippedData) {
  engine::Engine& engine = GetEngine();
  const std::string& name = model.modelName;
  engine.GetLog().Info("=====loadOtherObject success");
  engine::SceneObject* trackerObject = engine.Find("Lumo_ImageTracker-1/ImageTracker");
  ar::ImageTracker* tracker = trackerObject ? trackerObject->GetComponent<ar::ImageTracker>() : nullptr;
  if (!tracker)
    throw std::runtime_error("the scene has no image tracker at Lumo_ImageTracker-1/ImageTracker");
  engine::SceneObject* renderCamera = engine.Find("Lumo_ImageTracker-1/RenderCamera");

  auto* imageTarget = target->GetComponent<ModelImageTarget>();
  if (!imageTarget) throw std::runtime_error("'" + target->Name() + "' carries no image target");
  imageTarget->isLock = model.isLock;
  imageTarget->imageFileSource.name = name;
  imageTarget->modelName = name;
  if (fromShippedData) {
    imageTarget->imageFileSource.pathType = ar::PathType::ShippedData;
    imageTarget->imageFileSource.path = name + "/" + pictureName;
  } else {
    imageTarget->imageFileSource.pathType = ar::PathType::Absolute;
    imageTarget->imageFileSource.path = FileService::Combine(modelFolder, pictureName);
  }
  imageTarget->imageFileSource.scale = kPictureScale;
  imageTarget->tracker = tracker;

  engine::SceneObject* built = target;
  if (!model.isLock) {
    if (target->GetTransform().ChildCount() == 0)
      throw std::runtime_error("'" + target->Name() + "' has no model");
    auto* coloring = target->GetTransform().GetChild(0).Owner().GetComponent<ar::PictureColoring>();
    if (!coloring) throw std::runtime_error("the model of '" + target->Name() + "' has no picture colouring");
    if (!renderCamera) throw std::runtime_error("the scene has no Lumo_ImageTracker-1/RenderCamera");
    coloring->cameraImageRenderer = renderCamera->GetComponent<ar::CameraImageRenderer>();
    built = &engine.Instantiate(*target);
    built->SetName(WithoutClone(built->Name()));
  }
  // A model built again replaces its earlier target, shown or hidden, so no stale twin stays behind.
  if (engine::SceneObject* previous = BuiltTarget(name); previous && previous != built)
    engine.Destroy(*previous);
  built_[name] = built;
  target = built;
}
