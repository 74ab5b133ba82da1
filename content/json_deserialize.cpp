#include "content/json_deserialize.h"

#include "content/asset_bundle_loader.h"
#include "content/model_image_target.h"
#include "content/model_target_check.h"
#include "host_reports/host_reports.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/picture_cache.h"
#include "platform/ar/picture_coloring.h"
#include "platform/assets/archive_store.h"
#include "platform/assets/asset_archive.h"
#include "platform/engine/engine.h"
#include "platform/io/requests.h"

namespace {

using engine::FileService;

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The picture search of a model's loading: the first ".png" or ".jpg" among the model folder's own files,
// else the model name + ".png".
std::string FindPictureName(engine::Engine& engine, const std::string& modelFolder, const std::string& name,
                            bool fromShippedData) {
  if (!fromShippedData && engine.Files().DirectoryExists(modelFolder)) {
    for (const std::string& file : engine.Files().ListFiles(modelFolder)) {
      const std::string fileName = FileService::GetFileName(file);
      if (EndsWith(fileName, ".png") || EndsWith(fileName, ".jpg")) return fileName;
    }
  }
  return name + ".png";
}

std::string WithoutClone(std::string name) {
  static const std::string kClone = "(Clone)";
  for (auto at = name.find(kClone); at != std::string::npos; at = name.find(kClone))
    name.erase(at, kClone.size());
  return name;
}

}  // namespace

bool JsonDeserialize::IsSafeModelName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void JsonDeserialize::OnBeforeFirstFrame() {
  StartTask(readConfig());
}

void JsonDeserialize::OnDestroyed() {
  GetEngine().Service<assets::ArchiveStore>().UnloadAll();
  auto& pictures = ar::PictureCache::Of(GetEngine());
  for (const std::string& path : prefetched_) pictures.Forget(path);
}

std::optional<JsonDeserialize::Lookup> JsonDeserialize::FindConfiguration(engine::Log* steps) {
  engine::Engine& engine = GetEngine();
  const std::string contentRoot = FileService::Combine(engine.AppDataFolder(), kContentRoot);
  Lookup lookup;
  lookup.modelsFolder = FileService::Combine(contentRoot, "models");
  if (steps) steps->Info("========Json readConfig from sd");
  auto config = AssetBundleLoader::LoadArConfigData(engine, FileService::Combine(contentRoot, kConfigFile));
  if (!config) {
    lookup.modelsFolder = engine.ShippedDataFolder();
    config = AssetBundleLoader::LoadArConfigDataFromLocal(
        engine, FileService::Combine(engine.ShippedDataFolder(), kConfigFile));
    if (steps) steps->Info("========Json readConfig from local complete");
  }
  if (!config) return std::nullopt;
  lookup.config = std::move(*config);
  return lookup;
}

engine::Task JsonDeserialize::readConfig() {
  engine::Engine& engine = GetEngine();
  engine::Log& log = engine.GetLog();
  log.Info("========Json readConfig start");
  const auto lookup = FindConfiguration(&log);
  if (!lookup || isInit) {
    log.Info("========Json readConfig from local fail");
    co_await engine::NextFrame{};
    co_return;
  }
  log.Info("========Json readConfig from local success");
  isInit = true;
  const std::vector<ArModel> models = lookup->config.models.value_or(std::vector<ArModel>());
  // Every archive is read and every picture decoded from now on, on other threads, while the models are
  // built one after another in their order.
  for (const ArModel& model : models) Prefetch(lookup->modelsFolder, model);
  for (const ArModel& model : models) {
    co_await StartTask(loadOtherObject(lookup->modelsFolder, model));
  }
  started_.clear();
  pictureNames_.clear();
  co_await engine::NextFrame{};
}

void JsonDeserialize::Prefetch(const std::string& modelsPath, const ArModel& model) {
  engine::Engine& engine = GetEngine();
  const std::string& name = model.modelName;
  if (!IsSafeModelName(name)) return;
  const std::string modelFolder = FileService::Combine(modelsPath, name);
  const bool fromShippedData = FileService::IsInFolder(modelsPath, engine.ShippedDataFolder());
  const std::string pictureName = FindPictureName(engine, modelFolder, name, fromShippedData);
  pictureNames_.try_emplace(name, modelFolder, pictureName);
  const bool shippedPicture =
      fromShippedData || (model.isLock && !engine.Files().DirectoryExists(modelFolder));
  PrefetchPicture(shippedPicture ? FileService::Combine(engine.ShippedDataFolder(), name + "/" + pictureName)
                                 : FileService::Combine(modelFolder, pictureName));
  if (model.isLock || started_.count(name)) return;
  if (fromShippedData) {
    // A plain path, not a "file://" location, as a folder's name may hold a '%'.
    const std::string archivePath = AssetBundleLoader::ShippedArchivePath(engine, name);
    started_[name] = {archivePath, engine.Service<assets::ArchiveStore>().Fetch(archivePath)};
    return;
  }
  const std::string archivePath = FileService::Combine(modelFolder, name);
  started_[name] = {archivePath, engine.Service<assets::ArchiveStore>().Fetch("file://" + archivePath)};
}

void JsonDeserialize::PrefetchPicture(const std::string& path) {
  prefetched_.insert(path);
  ar::PictureCache::Of(GetEngine()).Prefetch(path);
}

std::shared_ptr<io::Request> JsonDeserialize::TakeStarted(const std::string& modelName,
                                                          const std::string& archivePath) {
  auto it = started_.find(modelName);
  if (it == started_.end()) return nullptr;
  Started started = std::move(it->second);
  started_.erase(it);
  return started.archivePath == archivePath ? started.request : nullptr;
}

void JsonDeserialize::LoadConfigToModel(const std::string& name) {
  auto lookup = FindConfiguration();
  if (!lookup || !lookup->config.models) return;
  for (const ArModel& model : *lookup->config.models) {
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
  if (HostReports* host = HostReports::Its()) host->OnModelLoadFinish(modelName, errorCode);
}

void JsonDeserialize::ReportProtected(const std::string& modelName, int errorCode) {
  // A call-out that fails is logged as the engine logs a task's error, and the routine still finishes,
  // so the archives it retires are unloaded.
  GetEngine().Protected([&] { Report(modelName, errorCode); });
}

void JsonDeserialize::Unload(const std::vector<engine::Ref<assets::AssetArchive>>& archives) {
  auto& store = GetEngine().Service<assets::ArchiveStore>();
  for (const auto& archive : archives) {
    if (!archive) continue;
    bool used = false;
    for (const auto& [model, source] : archiveOf_) used = used || source.Get() == archive.Get();
    if (!used) store.Unload(*archive);
  }
}

engine::Task JsonDeserialize::loadOtherObject(std::string modelsPath, ArModel reqModel) {
  engine::Engine& engine = GetEngine();
  engine::Log& log = engine.GetLog();
  const std::string& name = reqModel.modelName;
  if (!IsSafeModelName(name)) {
    log.Info("=====loadOtherObject fail");
    log.Warning("loading " + name + " failed: a model name must be one plain name, not a path");
    ReportProtected(name, -1);
    co_await engine::NextFrame{};
    co_return;
  }
  const std::string templateName = kTargetPrefix + name;
  const std::string modelFolder = FileService::Combine(modelsPath, name);
  bool fromShippedData = FileService::IsInFolder(modelsPath, engine.ShippedDataFolder());
  // The picture its read-ahead found moments ago, else searched now.
  std::string pictureName;
  if (auto found = pictureNames_.find(name);
      found != pictureNames_.end() && found->second.first == modelFolder) {
    pictureName = found->second.second;
    pictureNames_.erase(found);
  } else {
    pictureName = FindPictureName(engine, modelFolder, name, fromShippedData);
  }

  engine::SceneObject* target = nullptr;
  // The archives this load opened, and the one its target comes from.
  std::vector<engine::Ref<assets::AssetArchive>> opened;
  assets::AssetArchive* source = nullptr;
  if (reqModel.isLock) {
    target = &engine.CreateObject(templateName);
    target->AddComponent<ModelImageTarget>();
    fromShippedData = fromShippedData || !engine.Files().DirectoryExists(modelFolder);
    log.Info(std::string("model is in local?: ") + (fromShippedData ? "True" : "False"));
  } else {
    bool fallBack = fromShippedData;
    if (!fromShippedData) {
      // The picture decodes on another thread while the archive is fetched.
      PrefetchPicture(FileService::Combine(modelFolder, pictureName));
      const std::string archivePath = FileService::Combine(modelFolder, name);
      std::shared_ptr<io::Request> request = TakeStarted(name, archivePath);
      if (!request) request = engine.Service<assets::ArchiveStore>().Fetch("file://" + archivePath);
      // An archive read ahead is taken on this frame.
      if (!request->IsDone()) co_await engine::WaitFor(request);
      assets::AssetArchive* archive =
          request->Succeeded() ? assets::ArchiveStore::FetchedArchive(*request) : nullptr;
      if (!archive && (request->Error() == io::RequestError::Data || engine.Files().Exists(archivePath))) {
        // There is a file, but it is no archive: say what is wrong with it rather than "not found".
        log.Warning("model in sandbox does not load, the shipped one is used: " + request->ErrorText());
        fallBack = true;
      } else if (!archive) {
        log.Info("model not found in sandbox: " + archivePath);
        fallBack = true;
      } else {
        log.Info("model found in sandbox: " + archivePath);
        opened.emplace_back(archive);
        target = archive->Template(templateName);
        source = target ? archive : nullptr;
        fallBack = target == nullptr;
      }
      if (fallBack) ar::PictureCache::Of(engine).Forget(FileService::Combine(modelFolder, pictureName));
    }
    if (fallBack) {
      // A shipped model's picture decodes on another thread too, while its archive opens. A model of the
      // shipped configuration had its archive read and unpacked on the request thread from the start, as a
      // sandbox archive is, so the frame only builds its templates; a sandbox model that falls back opens
      // the shipped archive here, so its report still comes on this frame.
      const std::string shippedPicture =
          FileService::Combine(engine.ShippedDataFolder(), name + "/" + pictureName);
      PrefetchPicture(shippedPicture);
      assets::AssetArchive* archive = nullptr;
      const std::string shippedArchive = AssetBundleLoader::ShippedArchivePath(engine, name);
      if (std::shared_ptr<io::Request> request = TakeStarted(name, shippedArchive)) {
        if (!request->IsDone()) co_await engine::WaitFor(request);
        archive = request->Succeeded() ? assets::ArchiveStore::FetchedArchive(*request) : nullptr;
        // The request's text starts with the archive's path.
        if (!archive) log.Error("asset archive " + request->ErrorText());
      } else {
        archive = AssetBundleLoader::LoadSteamAssetArchive(engine, name);
      }
      if (archive) opened.emplace_back(archive);
      target = archive ? archive->Template(templateName) : nullptr;
      source = target ? archive : nullptr;
      fromShippedData = true;
      if (!target) ar::PictureCache::Of(engine).Forget(shippedPicture);
    }
  }

  // Archives that no target comes from once this load is over: the ones it opened in vain, and the one
  // the replaced target came from.
  std::vector<engine::Ref<assets::AssetArchive>> retired;
  int errorCode = -1;
  if (!target) {
    log.Info("=====loadOtherObject fail");
    retired = opened;
    log.Warning("loading " + name + " failed: no archive holds the template " + templateName);
  } else {
    bool hookedUp = false;
    std::string problem;
    try {
      HookUp(target, reqModel, modelFolder, pictureName, fromShippedData);
      hookedUp = true;
    } catch (const std::exception& e) {
      problem = e.what();
    }
    if (hookedUp) {
      engine::Ref<assets::AssetArchive>& current = archiveOf_[name];
      if (current && current.Get() != source) retired.push_back(current);
      current = source;
      for (const auto& archive : opened) {
        if (archive.Get() != source) retired.push_back(archive);
      }
      errorCode = 0;
    } else {
      retired = opened;
      log.Warning("loading " + name + " failed: " + problem);
    }
  }
  ReportProtected(name, errorCode);
  co_await engine::NextFrame{};
  // The replaced target was destroyed at the end of the last frame, so nothing uses these any more; nor
  // the archive of a target that a model change removed and whose reload failed.
  if (!BuiltTarget(name)) {
    if (auto it = archiveOf_.find(name); it != archiveOf_.end()) {
      retired.push_back(it->second);
      archiveOf_.erase(it);
    }
  }
  Unload(retired);
}

void JsonDeserialize::HookUp(engine::SceneObject*& target, const ArModel& model,
                             const std::string& modelFolder, const std::string& pictureName,
                             bool fromShippedData) {
  engine::Engine& engine = GetEngine();
  const std::string& name = model.modelName;
  engine.GetLog().Info("=====loadOtherObject success");
  engine::SceneObject* trackerObject = engine.Find(TrackerPath());
  ar::ImageTracker* tracker = trackerObject ? trackerObject->GetComponent<ar::ImageTracker>() : nullptr;
  if (!tracker) throw std::runtime_error("the scene has no image tracker at " + TrackerPath());
  engine::SceneObject* renderCamera = engine.Find(RenderCameraPath());

  if (const std::string problem = ModelTargetProblem(*target, model.isLock); !problem.empty())
    throw std::runtime_error(problem);
  auto* imageTarget = target->GetComponent<ModelImageTarget>();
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
    auto* coloring = target->GetTransform().GetChild(0).Owner().GetComponent<ar::PictureColoring>();
    if (!renderCamera) throw std::runtime_error("the scene has no " + RenderCameraPath());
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
