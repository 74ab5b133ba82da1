#include "platform/ar/image_tracker.h"

#include <algorithm>

#include "platform/ar/ar_system.h"
#include "platform/ar/device.h"
#include "platform/ar/image_target.h"
#include "platform/engine/engine.h"

namespace ar {

void ImageTracker::OnEnabled() {
  ArSystem::Of(GetEngine()).Register(*this);
}

void ImageTracker::OnDisabled() {
  ArSystem::Of(GetEngine()).Unregister(*this);
  // A tracker that stops tracking loses what it tracked.
  for (ImageTarget* target : Targets()) target->SetTracked(false);
}

void ImageTracker::Add(ImageTarget& target) {
  for (const auto& t : targets_) {
    if (t.Get() == &target) return;
  }
  targets_.emplace_back(&target);
}

void ImageTracker::Remove(ImageTarget& target) {
  std::erase_if(targets_, [&](const engine::Ref<ImageTarget>& t) { return !t || t.Get() == &target; });
}

std::vector<ImageTarget*> ImageTracker::Targets() const {
  std::vector<ImageTarget*> live;
  for (const auto& t : targets_) {
    if (t && t->Target()) live.push_back(t.Get());
  }
  return live;
}

void ImageTracker::UpdateFromDevice(Device& device) {
  const Pose deviceToScene = ArSystem::Of(GetEngine()).DeviceToScene();
  for (ImageTarget* target : Targets()) {
    if (target->DestroyRequested() || target->Owner().DestroyRequested()) continue;
    TargetQuery query;
    query.target = target->Target();
    query.sourceName = target->SourceName();
    query.physicalWidth = target->PhysicalWidth();
    const std::optional<Pose> pose = device.TrackTarget(query);
    if (pose) {
      const Pose inScene = deviceToScene * *pose;
      engine::Transform& transform = target->GetTransform();
      transform.SetPositionAndRotation(inScene.position, inScene.rotation);
      transform.SetLocalScale(engine::Vector3(query.physicalWidth));
    }
    target->SetTracked(pose.has_value());
  }
}

}  // namespace ar
