#pragma once
// Captures one frame that its camera rendered into a texture of the screen's size, optionally through the
// mirror material, hands it to a callback and removes itself.

#include <functional>
#include <memory>

#include "platform/assets/texture2d.h"
#include "platform/engine/script.h"

namespace SpatialMap_SparseSpatialMap {

class OneShot : public engine::Script {
 public:
  using Callback = std::function<void(std::unique_ptr<assets::Texture2D>)>;

  static constexpr const char* kMirrorMaterial = "Sample_MirrorTexture";

  bool mirror = false;
  Callback callback;
  bool capturing = false;

  // Without a callback nothing happens.
  void Shot(bool mirrorFrame, Callback done);

 protected:
  void OnAfterRender(engine::Camera& camera) override;
};

}  // namespace SpatialMap_SparseSpatialMap
