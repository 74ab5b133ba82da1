#pragma once
// A video screen on an image target: the video runs and is seen only while the target is tracked and the
// player has prepared it; the screen can take the target picture's proportions when it is found.

#include <string>

#include "platform/engine/fields.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace ar {
class ImageTarget;
}
namespace graphics {
class MeshRenderer;
}
namespace media {
class VideoPlayer;
}

namespace ImageTracking_Video {

class VideoPlayerAgent : public engine::Script {
 public:
  // Relative to the shipped data folder; may hold folders.
  std::string VideoInShippedData;
  // Whether the screen's local scale becomes (1, 1 / the picture's aspect ratio, 1) on every find.
  bool FitTarget = true;

  // The player has its final URL; it has prepared the video; the target is tracked.
  bool Ready() const { return ready; }
  bool Prepared() const { return prepared; }
  bool Found() const { return found; }

  template <class V>
  void Fields(V& v) {
    v("VideoInShippedData", VideoInShippedData);
    v("FitTarget", FitTarget);
    v("controller", engine::State(controller));
    v("meshRenderer", engine::State(meshRenderer));
    v("player", engine::State(player));
  }

 protected:
  void OnBeforeFirstFrame() override;
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  void ResolveSource();
  void StatusChanged();
  void TargetFound();
  void TargetLost();
  void PrepareCompleted();

  engine::Ref<ar::ImageTarget> controller;
  engine::Ref<graphics::MeshRenderer> meshRenderer;
  engine::Ref<media::VideoPlayer> player;
  bool ready = false;
  bool prepared = false;
  bool found = false;
  // The source is being read or copied in a frame task; cut off, that is, the object went inactive
  // (the target was lost) meanwhile.
  bool resolving_ = false;
  bool cutOff_ = false;
};

}  // namespace ImageTracking_Video
