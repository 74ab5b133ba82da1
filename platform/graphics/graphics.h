#pragma once
// Per-engine drawing state: the screen's pixels, the active render target and blits between textures.
// Reach it with `engine.Service<graphics::Graphics>()`.

#include <vector>

#include "platform/assets/image.h"
#include "platform/assets/material.h"
#include "platform/engine/camera.h"
#include "platform/engine/color.h"
#include "platform/engine/engine_service.h"
#include "platform/engine/live_list.h"
#include "platform/engine/ref.h"
#include "platform/engine/texture.h"
#include "platform/graphics/render_texture.h"

namespace engine {
class Engine;
}

namespace graphics {

class MeshRenderer;

// A renderer that draws the screen elsewhere (on the GPU) and hands its frames over when they are read.
class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // Writes the frame drawn since the last call into `screen` (RGBA32, rows bottom-up, resized to fit);
  // false, leaving it as it is, when no new frame was drawn.
  virtual bool ReadScreen(assets::Image& screen) = 0;
};

class Graphics : public engine::EngineService {
 public:
  explicit Graphics(engine::Engine& engine);

  // The renderer whose frames the screen shows from now on; none for the pixels kept here alone.
  void SetScreenSource(ScreenSource* source) { screenSource_ = source; }
  ScreenSource* GetScreenSource() const { return screenSource_; }

  // The picture drawn behind a camera's scene, filling its view (the AR camera's picture), mirrored left to
  // right when asked (a front camera's); none to stop.
  void SetCameraBackground(const engine::Camera& camera, const engine::Texture* picture,
                           bool mirrored = false);
  const engine::Texture* CameraBackground(const engine::Camera& camera) const;
  bool CameraBackgroundMirrored(const engine::Camera& camera) const;

  // What the screen shows, RGBA32 at the screen's size: the clear colour until a renderer (or a test) puts
  // a frame there. A change of screen size clears it again.
  const assets::Image& Screen();
  // Puts a frame on the screen; it is converted to RGBA32 and must have the screen's size.
  void SetScreenContents(const assets::Image& frame);
  engine::Color ClearColor() const { return clearColor_; }
  void SetClearColor(engine::Color color);

  // The render texture that reads of pixels come from; none for the screen.
  RenderTexture* ActiveTarget() const { return activeTarget_.Get(); }
  void SetActiveTarget(RenderTexture* target) { activeTarget_ = target; }
  // The pixels of the active target, or of the screen when there is none.
  const assets::Image& ActivePixels();

  // The mesh renderers to draw: those enabled on objects active in a scene, in the order they were enabled.
  const engine::LiveList<MeshRenderer>& MeshRenderers() const { return meshRenderers_; }
  void AddMeshRenderer(MeshRenderer& renderer);
  void RemoveMeshRenderer(MeshRenderer& renderer);

  void OnEndOfFrame() override;
  void OnShutdown() override;

  // Copies `source` (a Texture2D or a RenderTexture) into `target`, or onto the screen when it is none,
  // stretched to the target's size. A material tints the copy with its colour and applies its effect.
  void Blit(const engine::Texture& source, RenderTexture* target, const assets::Material* material = nullptr);

 private:
  assets::Image& ScreenImage();

  engine::Engine& engine_;
  assets::Image screen_;
  engine::Color clearColor_{0, 0, 0, 1};
  engine::Ref<RenderTexture> activeTarget_;
  ScreenSource* screenSource_ = nullptr;
  struct Background {
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::Texture> picture;
    bool mirrored = false;
  };
  std::vector<Background> backgrounds_;
  engine::LiveList<MeshRenderer> meshRenderers_;
};

}  // namespace graphics
