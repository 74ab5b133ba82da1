#pragma once
// The video screen of a prop: finds where its video is read from and plays or pauses it by `Playable`.

#include <string>

#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace media {
class VideoPlayer;
}

namespace SpatialMap_SparseSpatialMap {

class VideoPlayerAgent : public engine::Script {
 public:
  // Relative to the shipped data folder; may hold folders.
  std::string VideoInShippedData;

  bool Playable() const { return playable; }
  // Stored at once; the player follows only once it has its final URL.
  void SetPlayable(bool value);
  // The player has its final URL.
  bool Ready() const { return ready; }

  template <class V>
  void Fields(V& v) {
    v("player", player);
  }

 protected:
  void OnEnabled() override { StatusChanged(); }
  void OnBeforeFirstFrame() override;

 private:
  void StatusChanged();
  void BecomeReady();

  engine::Ref<media::VideoPlayer> player;
  bool ready = false;
  bool playable = true;
};

}  // namespace SpatialMap_SparseSpatialMap
