#pragma once
// A texture of one engine that cameras and blits draw into, with or without a depth buffer.

#include "platform/assets/image.h"
#include "platform/engine/render_surface.h"

namespace engine {
class Engine;
}

namespace graphics {

class RenderTexture : public engine::RenderSurface {
 public:
  // depthBits 0 for none, else 16, 24 or 32. Starts transparent black.
  RenderTexture(engine::Engine& engine, int width, int height, int depthBits = 0);

  int Width() const override { return image_.width; }
  int Height() const override { return image_.height; }
  int DepthBits() const { return depthBits_; }
  bool HasDepth() const { return depthBits_ > 0; }

  // RGBA32, rows bottom-up.
  const assets::Image& Pixels() const { return image_; }
  assets::Image& Pixels() { return image_; }
  // Whoever writes the pixels says so, so drawing from this texture picks up the change.
  void MarkChanged() { ++changeCount_; }
  int ChangeCount() const { return changeCount_; }

  // A blit of this texture into `destination`, or onto its engine's screen when that is none.
  void CopyTo(engine::RenderSurface* destination) override;

 private:
  engine::Engine* engine_;
  assets::Image image_;
  int depthBits_;
  int changeCount_ = 0;
};

}  // namespace graphics
