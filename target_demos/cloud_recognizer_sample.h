#pragma once
// Cloud recognition with a local target cache: while nothing is tracked the session's frames go to the
// cloud recognizer, at most one request at a time and at least `autoResolveRate` seconds apart; every
// picture the cloud recognises becomes a local image target with a cube on it and is saved as a target
// data file in the cache folder, from which the next start loads it without the cloud.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/ar_types.h"
#include "platform/ar/cloud_recognizer.h"
#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/engine/event.h"
#include "platform/engine/fields.h"
#include "platform/engine/operation.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"
#include "platform/ui/text.h"

namespace ImageTracking_CloudRecognition {

class CloudRecognizerSample : public engine::Script {
 public:
  // The state of automatic resolving; one for each run from StartAutoResolve to StopResolve.
  class ResolveInfo {
   public:
    // Answers received.
    int Index = 0;
    // A request is out and unanswered.
    bool Running = false;
    // Engine time of the last request, and from it to its answer, in seconds.
    float ResolveTime = 0;
    float CostTime = 0;
    // The target's name in the last answer; "-" when it had none.
    std::string TargetName = "-";
    std::optional<std::string> UnknownErrorMessage;
    ar::CloudStatus CloudStatus = ar::CloudStatus::UnknownError;
  };

  static constexpr const char* kCacheFolderName = "CloudRecognizerSample";
  static constexpr const char* kCacheExtension = ".etd";

  engine::Ref<ar::ArSession> Session;
  engine::Ref<ar::CloudRecognizer> CloudRecognizer;
  engine::Ref<ui::Text> Status;
  bool UseOfflineCache = true;
  // Empty: the app data folder followed by "/CloudRecognizerSample".
  std::string OfflineCachePath;
  engine::Ref<ar::ImageTracker> tracker;
  // Every target object made, in creation order.
  std::vector<engine::Ref<engine::SceneObject>> targetObjs;
  // The unique ids of the targets made, from the cache or the cloud.
  std::vector<std::string> loadedCloudTargetUids;
  // Targets loaded from the cache plus targets saved to it in this run (counted once the file is whole).
  int cachedTargetCount = 0;
  // Goes up at every ClearAll: a save that was under way then is no longer counted, and its file goes.
  int cacheGeneration = 0;
  // Present while automatic resolving is on.
  std::shared_ptr<ResolveInfo> resolveInfo;
  float autoResolveRate = 1.0f;
  // True while any of the targets made is tracked.
  bool isTracking = false;

  // Does nothing without a session or while resolving is on.
  void StartAutoResolve(float resolveRate);
  void StopResolve();
  // Deletes the cache files, destroys every target and forgets the ids; resolving goes on.
  void ClearAll();

  void LoadCloudTarget(const std::shared_ptr<ar::Target>& target);
  void LoadOfflineTarget(const std::string& file);
  void LoadTargetIntoTracker(ar::ImageTarget& target);
  void AddCubeOnTarget(ar::ImageTarget& target);

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Session", Session);
    v("CloudRecognizer", CloudRecognizer);
    v("Status", Status);
    v("UseOfflineCache", UseOfflineCache);
    v("OfflineCachePath", OfflineCachePath);
    v("tracker", engine::State(tracker));
    v("targetObjs", engine::State(targetObjs));
    v("loadedCloudTargetUids", engine::State(loadedCloudTargetUids));
    v("cachedTargetCount", engine::State(cachedTargetCount));
    v("autoResolveRate", autoResolveRate);
    v("isTracking", engine::State(isTracking));
  }

 protected:
  void OnCreated() override;
  void OnBeforeFirstFrame() override;
  void OnFrame() override;
  void OnDestroyed() override;

 private:
  void AutoResolve(const std::shared_ptr<ar::OutputFrame>& frame);
  void OnAnswer(const std::shared_ptr<ResolveInfo>& run, ar::CloudRecognizationResult result);
  bool CacheFolderExists() const;
  // Whether any target made is tracked now.
  void UpdateTracking();
  std::string PanelText() const;

  engine::Connection frameChange_;
};

}  // namespace ImageTracking_CloudRecognition
