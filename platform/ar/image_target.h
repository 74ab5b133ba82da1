#pragma once
// An image target in the scene: where its picture comes from, the tracker it is bound to, and its
// notifications. Its object is hidden once at its start and from then on shown only while tracked.
// Scripts that react to being shown and hidden derive from it and override OnTargetShown/OnTargetHidden.

#include <exception>
#include <memory>
#include <string>

#include "platform/ar/target.h"
#include "platform/engine/event.h"
#include "platform/engine/script.h"

namespace ar {

class ImageTracker;

enum class PathType { Absolute, ShippedData };
enum class TargetSourceKind { ImageFile, TargetDataFile, Target };

struct ImageFileSource {
  PathType pathType = PathType::ShippedData;
  std::string path;
  std::string name;
  // The picture's physical width in metres.
  float scale = 0.1f;
};

struct TargetDataFileSource {
  PathType pathType = PathType::Absolute;
  std::string path;
};

class ImageTarget : public engine::Script {
 public:
  static constexpr float kDefaultScale = 0.1f;

  TargetSourceKind sourceKind = TargetSourceKind::ImageFile;
  ImageFileSource imageFileSource;
  TargetDataFileSource targetDataFileSource;
  // For the given-target source kind.
  std::shared_ptr<ar::Target> givenTarget;
  engine::Ref<ImageTracker> tracker;

  // Raised at the target's start with the loaded target (none on failure) and whether it loaded.
  engine::Event<ImageTarget, std::shared_ptr<ar::Target>, bool> TargetLoad;
  engine::Event<ImageTarget> TargetFound;
  engine::Event<ImageTarget> TargetLost;

  // The loaded target, once its start has read the picture.
  const std::shared_ptr<ar::Target>& Target() const { return target_; }
  bool IsTracked() const { return tracked_; }
  // The name the package tracks this target by: the picture source's name, else the target's.
  std::string SourceName() const;

  // "sourceKind": 0 image file, 1 target data file; "pathType": 0 absolute, 1 relative to the shipped data.
  template <class V>
  void Fields(V& v) {
    v("sourceKind", sourceKind);
    v("pathType", imageFileSource.pathType);
    v("path", imageFileSource.path);
    v("name", imageFileSource.name);
    v("scale", imageFileSource.scale);
    v("targetDataPathType", targetDataFileSource.pathType);
    v("targetDataPath", targetDataFileSource.path);
    v("tracker", tracker);
    v("TargetLoad", TargetLoad);
    v("TargetFound", TargetFound);
    v("TargetLost", TargetLost);
  }

 protected:
  void OnEnabled() final;
  void OnDisabled() final;
  void OnBeforeFirstFrame() override;
  void OnDestroyed() override;

  // The object was shown (activated) or hidden (deactivated), by the package or by anyone else.
  virtual void OnTargetShown() {}
  virtual void OnTargetHidden() {}

 private:
  friend class ImageTracker;
  // The picture file's or the given target; a target data file is read on a worker thread instead.
  std::shared_ptr<ar::Target> LoadTarget();
  void LoadFailed(const std::exception& e);
  // Takes the loaded target (none on failure), for its tracker to look for, and tells TargetLoad.
  void Loaded(std::shared_ptr<ar::Target> target);
  // The one hide at the start, before any tracking.
  void HideAtStart();
  float PhysicalWidth() const;
  void SetTracked(bool tracked);

  std::shared_ptr<ar::Target> target_;
  engine::Ref<ImageTracker> boundTracker_;
  bool tracked_ = false;
  bool hiddenAtStart_ = false;
};

}  // namespace ar
