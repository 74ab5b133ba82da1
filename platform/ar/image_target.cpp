#include "platform/ar/image_target.h"

#include <stdexcept>

#include "platform/ar/ar_system.h"
#include "platform/ar/image_convert.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/picture_cache.h"
#include "platform/ar/target_feature_cache.h"
#include "platform/ar/target_file_loader.h"
#include "platform/engine/engine.h"

namespace ar {

namespace {
std::string ResolvePath(engine::Engine& engine, PathType type, const std::string& path) {
  if (type == PathType::Absolute) return path;
  return engine::FileService::Combine(engine.ShippedDataFolder(), path);
}
}  // namespace

std::string ImageTarget::SourceName() const {
  if (sourceKind == TargetSourceKind::ImageFile && !imageFileSource.name.empty()) return imageFileSource.name;
  return target_ ? target_->Name() : imageFileSource.name;
}

float ImageTarget::PhysicalWidth() const {
  if (sourceKind == TargetSourceKind::ImageFile) return imageFileSource.scale;
  return target_ ? target_->Scale() : kDefaultScale;
}

void ImageTarget::OnEnabled() {
  OnTargetShown();
}

void ImageTarget::OnDisabled() {
  OnTargetHidden();
}

void ImageTarget::OnBeforeFirstFrame() {
  engine::Engine& engine = GetEngine();
  // Bound at once, so the tracker keeps its targets in the order they started, whichever picture is ready
  // first; it looks only for those that have loaded.
  if (tracker) {
    boundTracker_ = tracker;
    tracker->Add(*this);
  }
  if (sourceKind == TargetSourceKind::Target) {
    Loaded(LoadTarget());
    return;
  }
  // The frame never waits for a file's read and decode, which run on another thread: until they are done
  // the target is not ready, and it loads at the start of the frame after.
  if (sourceKind == TargetSourceKind::TargetDataFile) {
    TargetFileLoader::Of(engine).Load(
        ResolvePath(engine, targetDataFileSource.pathType, targetDataFileSource.path),
        [target = engine::Ref<ImageTarget>(this)](std::shared_ptr<ar::Target> loaded,
                                                  std::exception_ptr error) {
          if (!target || target->DestroyRequested() || target->Owner().DestroyRequested()) return;
          if (error) {
            try {
              std::rethrow_exception(error);
            } catch (const std::exception& e) {
              target->LoadFailed(e);
            } catch (...) {
              target->LoadFailed(std::runtime_error("unknown error"));
            }
          }
          target->Loaded(std::move(loaded));
        });
    HideAtStart();
    return;
  }
  PictureCache::Of(engine).WhenDecoded(
      ResolvePath(engine, imageFileSource.pathType, imageFileSource.path),
      [target = engine::Ref<ImageTarget>(this)] {
        if (target && !target->DestroyRequested() && !target->Owner().DestroyRequested())
          target->Loaded(target->LoadTarget());
      });
  HideAtStart();
}

void ImageTarget::Loaded(std::shared_ptr<ar::Target> target) {
  engine::Engine& engine = GetEngine();
  target_ = std::move(target);
  // Recognition needs the picture prepared; that starts now, on another thread.
  if (target_ && ArSystem::Of(engine).TrackingMode() == ImageTrackingMode::Vision)
    TargetFeatureCache::Of(engine).Prefetch(target_);
  HideAtStart();
  engine.Protected([&] { TargetLoad.Raise(target_, target_ != nullptr); });
}

void ImageTarget::HideAtStart() {
  if (hiddenAtStart_) return;
  hiddenAtStart_ = true;
  // Hidden once before any tracking; from now on the tracker shows and hides it.
  Owner().SetActive(false);
}

std::shared_ptr<Target> ImageTarget::LoadTarget() {
  engine::Engine& engine = GetEngine();
  try {
    switch (sourceKind) {
      case TargetSourceKind::ImageFile: {
        const std::string path = ResolvePath(engine, imageFileSource.pathType, imageFileSource.path);
        std::optional<Image> fetched = PictureCache::Of(engine).Take(path);
        Image picture = fetched ? std::move(*fetched) : DecodePicture(engine.Files().ReadAllBytes(path));
        return std::make_shared<ar::Target>(Target::NewUniqueId(), imageFileSource.name, std::move(picture),
                                            imageFileSource.scale);
      }
      case TargetSourceKind::TargetDataFile:
        // Loaded on a worker thread by its start.
        return nullptr;
      case TargetSourceKind::Target:
        if (givenTarget && !givenTarget->Disposed()) return givenTarget;
        engine.GetLog().Warning("image target '" + Owner().Name() + "' has no target to track");
        return nullptr;
    }
  } catch (const std::exception& e) {
    LoadFailed(e);
  }
  return nullptr;
}

void ImageTarget::LoadFailed(const std::exception& e) {
  GetEngine().GetLog().Warning("image target '" + Owner().Name() +
                               "' could not load its picture: " + e.what());
}

void ImageTarget::SetTracked(bool tracked) {
  if (tracked == tracked_) return;
  tracked_ = tracked;
  if (tracked) {
    Owner().SetActive(true);
    TargetFound.Raise();
  } else {
    Owner().SetActive(false);
    TargetLost.Raise();
  }
}

void ImageTarget::OnDestroyed() {
  if (ImageTracker* t = boundTracker_.Get()) t->Remove(*this);
}

}  // namespace ar
