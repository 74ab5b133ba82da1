/*
 * Sends camera frames to a cloud recognizer at intervals and turns each newly recognized image
 * into a tracked target with a cube on it. Frames enter at AutoResolve, answers come back at
 * OnAnswer, and a new target goes on to LoadCloudTarget, which may also write it to a cache folder
 * that is read again at the next start. A shared ResolveInfo stands for one run of resolving, and
 * an answer to a run that has been dropped changes nothing. In the same way cacheGeneration tells
 * cache writes begun before ClearAll from later ones. No request is sent while a target is
 * tracked.
 */
#include "target_demos/cloud_recognizer_sample.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/ar/map_cache.h"
#include "platform/assets/builtin_resources.h"
#include "platform/assets/material.h"
#include "platform/engine/engine.h"
#include "platform/engine/float_text.h"
#include "platform/engine/printable_text.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/io/background_worker.h"
#include "platform/physics/primitives.h"
#include "tracking_demos/demo_panel.h"

namespace ImageTracking_CloudRecognition {

namespace {

constexpr const char* kNone = "-";

// An id as a log line can show it: in quotes, control bytes and bytes that are not UTF-8 written as \xNN.
std::string Quoted(const std::string& text) {
  return "'" + engine::PrintableText(text) + "'";
}

}  // namespace

void CloudRecognizerSample::OnCreated() {
  engine::Engine& engine = GetEngine();
  // Looked up before the cache is read, because LoadOfflineTarget below hands this tracker to its
  // targets.
  tracker = Session ? Session->Owner().GetComponentInChildren<ar::ImageTracker>(true) : nullptr;
  if (!UseOfflineCache) return;
  if (OfflineCachePath.empty()) OfflineCachePath = engine.AppDataFolder() + "/" + kCacheFolderName;
  engine::FileService& files = engine.Files();
  if (!files.DirectoryExists(OfflineCachePath)) {
    try {
      files.CreateDirectory(OfflineCachePath);
    } catch (const std::exception& e) {
      engine.GetLog().Warning("the target cache folder " + OfflineCachePath +
                              " cannot be created; recognition goes on without the cache: " + e.what());
    }
  }
  // Asked again after the attempt to create it: if that failed, there is nothing to load and the
  // script goes on with cloud answers alone.
  if (!files.DirectoryExists(OfflineCachePath)) return;
  std::vector<std::string> entries;
  try {
    entries = files.ListFiles(OfflineCachePath);
  } catch (const std::exception& e) {
    engine.GetLog().Warning(std::string("the target cache cannot be read: ") + e.what());
  }
  for (const std::string& file : entries) {
    if (engine::FileService::GetExtension(file) == kCacheExtension) LoadOfflineTarget(file);
  }
}

void CloudRecognizerSample::OnBeforeFirstFrame() {
  StartAutoResolve(autoResolveRate);
}

void CloudRecognizerSample::OnFrame() {
  if (Status) Status->text = PanelText();
}

void CloudRecognizerSample::OnDestroyed() {
  // The frame callback captures this script by plain pointer, so it is cut off before anything
  // else is torn down.
  frameChange_.Disconnect();
  engine::Engine& engine = GetEngine();
  for (auto& object : targetObjs) {
    if (object) engine.Destroy(*object);
  }
}

std::string CloudRecognizerSample::PanelText() const {
  // Index 0 means the run has no answer yet. Until the first answer raises it to 1, each resolve
  // field shows "-" and the first line reads OFF, even though requests are already being sent.
  const ResolveInfo* info = resolveInfo && resolveInfo->Index != 0 ? resolveInfo.get() : nullptr;
  auto value = [&](auto read) { return info ? read(*info) : std::string(kNone); };
  return tracking_demos::JoinLines(
      GetEngine(),
      {std::string("Resolve: ") + (info && !isTracking ? "ON" : "OFF"),
       "\tIndex: " + value([](const ResolveInfo& i) { return std::to_string(i.Index); }),
       "\tCostTime: " + value([](const ResolveInfo& i) { return engine::FloatToText(i.CostTime) + "s"; }),
       "\tTargetName: " + value([](const ResolveInfo& i) { return i.TargetName; }),
       "\tCloudStatus: " + value([](const ResolveInfo& i) { return std::string(ar::Name(i.CloudStatus)); }),
       "\tErrorMessage: " + value([](const ResolveInfo& i) { return i.UnknownErrorMessage.value_or(kNone); }),
       "CachedTargets: " + std::to_string(cachedTargetCount),
       "LoadedTargets: " + std::to_string(loadedCloudTargetUids.size())});
}

// A call during a run is ignored together with its rate; to change the rate, call StopResolve
// first.
void CloudRecognizerSample::StartAutoResolve(float resolveRate) {
  if (!Session || resolveInfo) return;
  autoResolveRate = resolveRate;
  resolveInfo = std::make_shared<ResolveInfo>();
  frameChange_ = Session->FrameChange.Connect(
      [this](std::shared_ptr<ar::OutputFrame> frame, engine::Matrix4) { AutoResolve(frame); });
}

void CloudRecognizerSample::StopResolve() {
  if (!Session) return;
  // Dropping the info also disowns a request still under way: its weak pointer no longer locks, so
  // OnAnswer just disposes the target.
  resolveInfo.reset();
  frameChange_.Disconnect();
}

void CloudRecognizerSample::AutoResolve(const std::shared_ptr<ar::OutputFrame>& frame) {
  const std::shared_ptr<ResolveInfo> run = resolveInfo;
  if (!run || !frame || !CloudRecognizer) return;
  const auto now = static_cast<float>(GetEngine().Time().time);
  // One request at a time, and none while a target is tracked. With a rate of 2 and the last
  // request at 10.0 s, a frame at 11.5 s is passed over and one at 12.0 s is sent.
  if (isTracking || run->Running || now - run->ResolveTime < autoResolveRate) return;
  run->ResolveTime = now;
  // Set before Resolve is called, since an answer that arrived within the call would clear the
  // flag, and setting it afterwards would block all later requests of the run.
  run->Running = true;
  // Taken only after the early returns, so that the Dispose at the end is always paired with it.
  const std::shared_ptr<ar::InputFrame> input = frame->InputFrame();
  // An answer counts only for the run that asked, and only while this script exists.
  CloudRecognizer->Resolve(input,
                           [self = engine::Ref<CloudRecognizerSample>(this),
                            asked = std::weak_ptr<ResolveInfo>(run)](ar::CloudRecognizationResult result) {
                             if (self) {
                               self->OnAnswer(asked.lock(), std::move(result));
                             } else if (result.target) {
                               // With the script gone nobody else takes the target, so it is
                               // released here.
                               result.target->Dispose();
                             }
                           });
  input->Dispose();
}

void CloudRecognizerSample::OnAnswer(const std::shared_ptr<ResolveInfo>& run,
                                     ar::CloudRecognizationResult result) {
  // The null test matters: after StopResolve both pointers are null and would compare equal.
  if (run && run == resolveInfo) {
    // Counts each answer to the current run, including those that recognized nothing.
    ++run->Index;
    run->Running = false;
    // ResolveTime is when the request was sent: sent at 12.0 s and answered at 12.5 s gives 0.5.
    run->CostTime = static_cast<float>(GetEngine().Time().time) - run->ResolveTime;
    run->CloudStatus = result.status;
    run->UnknownErrorMessage = result.errorMessage;
    // Reset first, so an answer without a target doesn't keep the name from the one before.
    run->TargetName = kNone;
    if (result.target) {
      run->TargetName = result.target->Name();
      // The same image may be recognized again and again; only an id not yet in the list makes a
      // new object. The copy is what gets loaded, because the original is disposed at the end of
      // this method.
      if (std::find(loadedCloudTargetUids.begin(), loadedCloudTargetUids.end(), result.target->UniqueId()) ==
          loadedCloudTargetUids.end())
        LoadCloudTarget(result.target->Copy());
    }
  }
  // Also reached for answers to a dropped run, whose target would otherwise stay undisposed.
  if (result.target) result.target->Dispose();
}

bool CloudRecognizerSample::CacheFolderExists() const {
  // The path can be empty when caching is off, and the folder can vanish while the program runs,
  // so the disk is asked at each call.
  return !OfflineCachePath.empty() && GetEngine().Files().DirectoryExists(OfflineCachePath);
}

void CloudRecognizerSample::LoadCloudTarget(const std::shared_ptr<ar::Target>& target) {
  if (!target) return;
  engine::Engine& engine = GetEngine();
  const std::string id = target->UniqueId();
  // Recorded before the load result is known, so a further answer with this id can't make a second
  // object meanwhile. The id stays after a failed load too, which keeps the target from being
  // tried again until ClearAll.
  loadedCloudTargetUids.push_back(id);
  engine::SceneObject& object = engine.CreateObject(id);
  targetObjs.emplace_back(&object);
  auto* imageTarget = object.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::Target;
    t.givenTarget = target;
  });
  LoadTargetIntoTracker(*imageTarget);
  imageTarget->TargetLoad.Connect(*this, [this, imageTarget, id](std::shared_ptr<ar::Target>, bool loaded) {
    if (loaded) {
      AddCubeOnTarget(*imageTarget);
    } else {
      GetEngine().GetLog().Info("target " + id + " load failed");
    }
  });
  // Tracking is already set up at this point; what follows concerns only the cache file, and
  // leaving early costs nothing but that.
  if (!UseOfflineCache || !CacheFolderExists()) return;
  // The id names a file in the cache folder, so it must be a plain name.
  if (!ar::IsValidMapId(id)) {
    engine.GetLog().Warning("the cloud target " + Quoted(id) +
                            " is tracked but not cached: its unique id cannot name a cache file");
    return;
  }
  // Encoding (with the picture's features when the target has none yet) and writing run on the background
  // worker, on a copy the scene never touches; the count goes up on the main thread once the file is whole.
  const std::string path = OfflineCachePath + "/" + id + kCacheExtension;
  // The generation is captured by value now, on queuing, to be compared with the script's own
  // value once the file is written.
  engine.Service<io::BackgroundWorker>().Enqueue([&engine, copy = target->Copy(), path,
                                                  self = engine::Ref<CloudRecognizerSample>(this),
                                                  generation = cacheGeneration] {
    // A failed save posts nothing, so the count covers only files that were written.
    if (!copy->Save(engine.Files(), path)) return;
    engine.PostToMainThread([&engine, path, self, generation] {
      // A write queued at generation 2 and finished after ClearAll has moved on to 3 is deleted
      // rather than counted. The script's members are read here, on the main thread, and not in
      // the worker.
      if (self && self->cacheGeneration == generation) {
        ++self->cachedTargetCount;
        return;
      }
      // Cleared (or gone) while it was written: the cache keeps no file of it.
      try {
        engine.Files().DeleteFile(path);
      } catch (const std::exception& e) {
        engine.GetLog().Warning("cannot delete the cloud target cache file " + path + ": " + e.what());
      }
    });
  });
}

// Makes a target from a cache file. A file named abc before its extension gives an object named
// "abc-offline".
void CloudRecognizerSample::LoadOfflineTarget(const std::string& file) {
  engine::Engine& engine = GetEngine();
  engine::SceneObject& object =
      engine.CreateObject(engine::FileService::GetFileNameWithoutExtension(file) + "-offline");
  targetObjs.emplace_back(&object);
  auto* imageTarget = object.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::TargetDataFile;
    t.targetDataFileSource = {ar::PathType::Absolute, file};
  });
  LoadTargetIntoTracker(*imageTarget);
  imageTarget->TargetLoad.Connect(*this,
                                  [this, imageTarget, file](std::shared_ptr<ar::Target> loaded, bool ok) {
                                    if (ok && loaded) {
                                      // The unique id is taken from the loaded target, so it can
                                      // be recorded only here, unlike in LoadCloudTarget. From
                                      // then on a cloud answer with this id loads nothing new.
                                      loadedCloudTargetUids.push_back(loaded->UniqueId());
                                      ++cachedTargetCount;
                                      AddCubeOnTarget(*imageTarget);
                                    } else {
                                      GetEngine().GetLog().Info("target data " + file + " load failed");
                                    }
                                  });
}

// Shared by cloud and cached targets, so that finding or losing either kind updates the same flag.
void CloudRecognizerSample::LoadTargetIntoTracker(ar::ImageTarget& target) {
  target.tracker = tracker;
  target.TargetFound.Connect(*this, [this] { UpdateTracking(); });
  target.TargetLost.Connect(*this, [this] { UpdateTracking(); });
}

void CloudRecognizerSample::UpdateTracking() {
  // Worked out anew from all targets rather than set from one event: if two are tracked and one is
  // lost, the flag stays true and requests stay held back until the second is lost as well.
  isTracking =
      std::any_of(targetObjs.begin(), targetObjs.end(), [](const engine::Ref<engine::SceneObject>& object) {
        const ar::ImageTarget* target = object ? object->GetComponent<ar::ImageTarget>() : nullptr;
        return target && target->IsTracked();
      });
}

void CloudRecognizerSample::AddCubeOnTarget(ar::ImageTarget& target) {
  engine::Engine& engine = GetEngine();
  engine::SceneObject& cube = physics::CreatePrimitiveCube(engine);
  if (auto* renderer = cube.GetComponent<graphics::MeshRenderer>()) {
    renderer->material = engine.Service<assets::BuiltinResources>().Load<assets::Material>(
        assets::BuiltinResources::kContentMaterial);
  }
  engine::Transform& transform = cube.GetTransform();
  // The parent is set before the position and scale, which are local and so count from the target.
  // For a cube of side 1, a depth of 0.2 centred at -0.1 spans -0.2 to 0, putting one face on the
  // target's plane.
  transform.SetParent(&target.GetTransform());
  transform.SetLocalPosition({0, 0, -0.1f});
  transform.SetEulerAngles({0, 0, 180});
  const float aspect = target.Target() ? target.Target()->AspectRatio() : 0;
  // Height follows the picture's shape: an aspect ratio of 2 gives 0.25. A missing target or a
  // ratio of 0 falls back to 0.5, which avoids dividing by zero.
  transform.SetLocalScale({0.5f, aspect > 0 ? 0.5f / aspect : 0.5f, 0.2f});
}

// Empties the cache folder and the scene but leaves the current run alone, so resolving carries on
// and may load the same images again.
void CloudRecognizerSample::ClearAll() {
  engine::Engine& engine = GetEngine();
  // A cache that cannot be emptied (a read-only folder) still leaves the scene cleared; the files that
  // stay are named.
  try {
    if (CacheFolderExists()) {
      for (const std::string& file : engine.Files().ListFiles(OfflineCachePath)) {
        // Files with another extension aren't this cache's and are left in place.
        if (engine::FileService::GetExtension(file) != kCacheExtension) continue;
        // Caught per file, so one that can't be deleted doesn't keep the rest from being removed.
        try {
          engine.Files().DeleteFile(file);
        } catch (const std::exception& e) {
          engine.GetLog().Warning(std::string("the cached target could not be deleted: ") + e.what());
        }
      }
    }
  } catch (const std::exception& e) {
    engine.GetLog().Warning(std::string("the target cache could not be emptied: ") + e.what());
  }
  for (auto& object : targetObjs) {
    if (object) engine.Destroy(*object);
  }
  targetObjs.clear();
  loadedCloudTargetUids.clear();
  cachedTargetCount = 0;
  // Makes cache writes still queued or under way out of date: their files are deleted when they
  // finish, and the count just reset isn't raised by them.
  ++cacheGeneration;
  // A destroyed target tells no loss: nothing of this script is tracked now.
  UpdateTracking();
}

engine::OperationList CloudRecognizerSample::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("StartAutoResolve", &CloudRecognizerSample::StartAutoResolve),
      engine::MakeOperation("StopResolve", &CloudRecognizerSample::StopResolve),
      engine::MakeOperation("ClearAll", &CloudRecognizerSample::ClearAll)};
  return kOperations;
}

}  // namespace ImageTracking_CloudRecognition
