#include "target_demos/video_player_agent.h"

#include "platform/ar/image_target.h"
#include "platform/ar/target.h"
#include "platform/ar/video_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/media/video_player.h"

namespace ImageTracking_Video {

void VideoPlayerAgent::OnBeforeFirstFrame() {
  controller = Owner().GetComponentInParent<ar::ImageTarget>();
  meshRenderer = Owner().GetComponent<graphics::MeshRenderer>();
  player = Owner().GetComponent<media::VideoPlayer>();
  StatusChanged();
  // Without a target above it the screen could never be shown: it stays hidden and reads nothing.
  if (!controller) {
    GetEngine().GetLog().Warning("VideoPlayerAgent: " + Owner().Name() +
                                 " has no image target at or above it and stays hidden");
    return;
  }
  ResolveSource();
  controller->TargetFound.Connect(*this, [this] { TargetFound(); });
  controller->TargetLost.Connect(*this, [this] { TargetLost(); });
  if (player) player->prepareCompleted.Connect(*this, [this](media::VideoPlayer&) { PrepareCompleted(); });
  // The target hides its objects until it is tracked, so this start runs only once it is, after the found
  // event it would otherwise never hear.
  if (controller->IsTracked()) TargetFound();
}

// The direct source does not apply the status: the next found, lost or prepared event does.
void VideoPlayerAgent::ResolveSource() {
  const ar::VideoSourceResult result = ar::ResolveVideoSource(*this, player, VideoInShippedData, [this] {
    resolving_ = false;
    ready = true;
    StatusChanged();
  });
  ready = result == ar::VideoSourceResult::Direct;
  resolving_ = result == ar::VideoSourceResult::Copying;
}

// Every loss of the target deactivates the screen and so ends a read or copy under way; the next find
// takes it up again, and a copy that was already queued is then found on disk or joined.
void VideoPlayerAgent::OnDisabled() {
  if (resolving_ && !Owner().ActiveInHierarchy()) cutOff_ = true;
}

void VideoPlayerAgent::OnEnabled() {
  if (!cutOff_) return;
  cutOff_ = false;
  ResolveSource();
}

void VideoPlayerAgent::StatusChanged() {
  if (!ready || !player) {
    if (meshRenderer) meshRenderer->SetEnabled(false);
    return;
  }
  if (found) {
    if (meshRenderer) meshRenderer->SetEnabled(prepared);
    player->Play();
  } else {
    if (meshRenderer) meshRenderer->SetEnabled(false);
    player->Pause();
  }
}

void VideoPlayerAgent::TargetFound() {
  if (FitTarget && controller && controller->Target()) {
    const float aspect = controller->Target()->AspectRatio();
    if (aspect > 0) GetTransform().SetLocalScale({1, 1 / aspect, 1});
  }
  found = true;
  StatusChanged();
}

void VideoPlayerAgent::TargetLost() {
  found = false;
  StatusChanged();
}

void VideoPlayerAgent::PrepareCompleted() {
  prepared = true;
  StatusChanged();
}

}  // namespace ImageTracking_Video
