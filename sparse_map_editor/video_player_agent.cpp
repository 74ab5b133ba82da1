/*
 * Turns two conditions, a wish to play and a resolved video source, into one play or pause call;
 * enabling, SetPlayable and source resolution all end in StatusChanged.
 */
#include "sparse_map_editor/video_player_agent.h"

#include "platform/ar/video_source.h"
#include "platform/engine/scene_object.h"
#include "platform/media/video_player.h"

namespace SpatialMap_SparseSpatialMap {

void VideoPlayerAgent::SetPlayable(bool value) {
  playable = value;
  StatusChanged();
}

void VideoPlayerAgent::OnBeforeFirstFrame() {
  player = Owner().GetComponent<media::VideoPlayer>();
  // A Direct result makes the agent ready here; otherwise that is left to the callback.
  if (ar::ResolveVideoSource(*this, player, VideoInShippedData, [this] { BecomeReady(); }) ==
      ar::VideoSourceResult::Direct)
    BecomeReady();
}

void VideoPlayerAgent::BecomeReady() {
  ready = true;
  StatusChanged();
}

void VideoPlayerAgent::StatusChanged() {
  if (!ready || !player) return;
  if (playable) {
    player->Play();
  } else {
    player->Pause();
  }
}

}  // namespace SpatialMap_SparseSpatialMap
