/*
 * Places image targets in the scene and shows or hides them as they are found and lost.
 * UpdateFromDevice either asks the device for each target's pose or looks for the targets in the
 * camera picture. For the picture, SyncPictures first matches the known pictures to the loaded
 * targets, and its integer IDs then link the vision tracker's results back to them. Both ways set
 * the transform first and end in SetTracked, which switches the object and raises the found and
 * lost events.
 */
#include "platform/ar/image_tracker.h"

#include <algorithm>

#include "platform/ar/ar_system.h"
#include "platform/ar/image_target.h"
#include "platform/ar/target_feature_cache.h"
#include "platform/ar/vision_convert.h"
#include "platform/engine/engine.h"
#include "platform/vision/planar_pose.h"
#include "platform/vision/tracker.h"

namespace ar {

ImageTracker::ImageTracker() = default;
ImageTracker::~ImageTracker() = default;

void ImageTracker::OnEnabled() {
  ArSystem::Of(GetEngine()).Register(*this);
}

void ImageTracker::OnDisabled() {
  ArSystem::Of(GetEngine()).Unregister(*this);
  // A tracker that stops tracking loses what it tracked, and finds it afresh when it starts again.
  for (ImageTarget* target : Targets()) target->SetTracked(false);
  // These go together: the IDs in known_ stand for pictures in this tracker's database. If known_
  // stayed, SyncPictures would take its targets as present and not add them to the next tracker.
  vision_.reset();
  known_.clear();
  corners_.clear();
}

void ImageTracker::Add(ImageTarget& target) {
  targets_.Add(target);
}

void ImageTracker::Remove(ImageTarget& target) {
  targets_.Remove(target);
}

// Leaves out targets whose picture has not loaded. The result is a list of its own, so an event
// handler that adds or removes a target does not disturb a caller's loop over it.
std::vector<ImageTarget*> ImageTracker::Targets() const {
  std::vector<ImageTarget*> live;
  targets_.ForEach([&live](ImageTarget& t) {
    if (t.Target()) live.push_back(&t);
  });
  return live;
}

TargetQuery ImageTracker::QueryOf(const ImageTarget& target) const {
  TargetQuery query;
  query.target = target.Target();
  query.sourceName = target.SourceName();
  query.physicalWidth = target.PhysicalWidth();
  return query;
}

void ImageTracker::AddQueries(std::vector<TargetQuery>& queries) const {
  for (ImageTarget* target : Targets()) {
    // A target can still be listed after its destruction was requested, so it is passed over here
    // and in both updates.
    if (target->DestroyRequested() || target->Owner().DestroyRequested()) continue;
    queries.push_back(QueryOf(*target));
  }
}

void ImageTracker::UpdateFromDevice(Device& device, const Image* cameraPicture) {
  // Done before either mode walks the list.
  targets_.Prune();
  if (ArSystem::Of(GetEngine()).TrackingMode() == ImageTrackingMode::Oracle) {
    UpdateFromOracle(device);
  } else {
    UpdateFromPicture(device, cameraPicture);
  }
}

void ImageTracker::UpdateFromOracle(Device& device) {
  const Pose deviceToScene = ArSystem::Of(GetEngine()).DeviceToScene();
  for (ImageTarget* target : Targets()) {
    if (target->DestroyRequested() || target->Owner().DestroyRequested()) continue;
    const TargetQuery query = QueryOf(*target);
    const std::optional<Pose> pose = device.TrackTarget(query);
    if (pose) {
      const Pose inScene = deviceToScene * *pose;
      engine::Transform& transform = target->GetTransform();
      // Set before SetTracked, so handlers of TargetFound already see the new place. Without a
      // pose the transform keeps its last values while the object is hidden.
      transform.SetPositionAndRotation(inScene.position, inScene.rotation);
      // The width serves as the scale: for a picture 0.2 wide, a child 1 unit wide spans 0.2 in
      // the scene, if nothing above it is scaled.
      transform.SetLocalScale(engine::Vector3(query.physicalWidth));
    }
    target->SetTracked(pose.has_value());
  }
}

void ImageTracker::SyncPictures() {
  if (!vision_) {
    vision::TrackerOptions options;
    options.maxTracked = kMaxTrackedPictures;
    vision_ = std::make_unique<vision::Tracker>(options);
    // Searches run on the workers; the frame never waits for one (a drain before each frame does).
    vision_->SetSearchRunner(
        [&engine = GetEngine()](std::function<void()> work) { engine.Workers().Submit(std::move(work)); });
  }
  // Gone, or showing another target now.
  for (auto it = known_.begin(); it != known_.end();) {
    // The reference is tested first, as the other two conditions go through it. A target that now
    // holds another picture is dropped here and can rejoin below under a new ID in the same call.
    const bool stale = !it->second.target || it->second.target->Target() != it->second.picture ||
                       !targets_.Contains(*it->second.target);
    if (stale) {
      vision_->Database().Remove(it->first);
      vision_->Drop(it->first);
      it = known_.erase(it);
    } else {
      ++it;
    }
  }
  TargetFeatureCache& cache = TargetFeatureCache::Of(GetEngine());
  for (ImageTarget* target : Targets()) {
    const bool present = std::any_of(known_.begin(), known_.end(),
                                     [&](const auto& k) { return k.second.target.Get() == target; });
    if (present) continue;
    // A picture still being prepared on another thread joins on a later frame; the frame never waits for it.
    // Those after it wait too, so pictures join in the order their targets started, however the workers
    // finish: a picture that shares much with another is never searched for before that one.
    if (!cache.IsReady(target->Target())) break;
    // If A, B and C started in that order and only B is still being prepared, A gets its ID now
    // while B and C wait. IDs count up and are not given out again here, so a result for a dropped
    // picture cannot match a newer one.
    const int id = nextId_++;
    known_[id] = {engine::Ref<ImageTarget>(target), target->Target()};
    // The entry in known_ is made even when the cache has nothing to give. Such a target counts as
    // present and is not tried again each frame, but it is not searched for either.
    if (auto picture = cache.Get(target->Target())) vision_->Database().Add(id, std::move(picture));
  }
}

// Targets are looked up by address. Corners are stored before the pose is estimated, so a target
// may have them while it is not tracked.
std::optional<std::array<engine::Vector2, 4>> ImageTracker::RecognisedCorners(
    const ImageTarget& target) const {
  auto it = corners_.find(&target);
  if (it == corners_.end()) return std::nullopt;
  return it->second;
}

void ImageTracker::UpdateFromPicture(Device& device, const Image* cameraPicture) {
  SyncPictures();
  // Corners hold for one update, so a picture no longer seen has none.
  corners_.clear();
  const std::optional<CameraParameters> camera = device.Camera();
  std::map<int, const vision::TrackedPicture*> seen;
  // Without a picture or camera parameters nothing is marked as seen, and the loop below sets its
  // targets to not tracked. The loop reads both only for a seen picture, so this test also covers
  // those reads.
  if (cameraPicture && !cameraPicture->Empty() && camera) {
    // A frame with nothing followed and no search due is not even turned grey.
    if (vision_->WantsFrame()) {
      const cv::Mat grey = vision::GreyFromRgb(cameraPicture->Buffer().data(), cameraPicture->Width(),
                                               cameraPicture->Height());
      for (const vision::TrackedPicture& t : vision_->Update(grey, GetEngine().Time().time)) seen[t.id] = &t;
    } else {
      vision_->Skip();
    }
  }
  const Pose deviceToScene = ArSystem::Of(GetEngine()).DeviceToScene();
  const Pose cameraPose = device.CameraPose();
  for (const auto& [id, known] : known_) {
    ImageTarget* target = known.target.Get();
    if (!target || target->DestroyRequested() || target->Owner().DestroyRequested()) continue;
    auto it = seen.find(id);
    std::optional<vision::PlanarPose> pose;
    const float width = target->PhysicalWidth();
    if (it != seen.end() && known.picture->AspectRatio() > 0) {
      const vision::Quad quad = ToPackagePixels(it->second->corners);
      corners_[target] = ToVectors(quad);
      const vision::Intrinsics k = IntrinsicsFor(*camera, cameraPicture->Width(), cameraPicture->Height());
      // The height follows from the width and the picture's shape: 0.2 wide at an aspect ratio of
      // 2 gives 0.1. The ratio was tested above because it divides here.
      pose = vision::EstimatePlanarPose(quad, width, width / known.picture->AspectRatio(), k);
    }
    if (pose) {
      const Pose inCamera = FromPlanarPose(*pose);
      // Read from the right: the picture's pose in the camera is taken into the device's world,
      // then into the scene. The order cannot be swapped.
      const Pose inScene = deviceToScene * (cameraPose * inCamera);
      engine::Transform& transform = target->GetTransform();
      transform.SetPositionAndRotation(inScene.position, inScene.rotation);
      transform.SetLocalScale(engine::Vector3(width));
    }
    // A picture that was seen but gave no pose counts as lost too.
    target->SetTracked(pose.has_value());
  }
}

}  // namespace ar
