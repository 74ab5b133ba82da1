/*
 * Arms a capture in Shot and carries it out after the camera's next render: the screen is drawn
 * into an off-screen target, through the mirror material if asked, and read back into an RGB24
 * texture for the callback.
 */
#include "sparse_map_editor/one_shot.h"

#include "platform/assets/builtin_resources.h"
#include "platform/assets/material.h"
#include "platform/engine/engine.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/render_texture.h"

namespace SpatialMap_SparseSpatialMap {

void OneShot::Shot(bool mirrorFrame, Callback done) {
  // Returns before any state changes, so a capture that is already armed keeps its own callback.
  if (!done) return;
  mirror = mirrorFrame;
  callback = std::move(done);
  capturing = true;
}

void OneShot::OnAfterRender(engine::Camera&) {
  if (!capturing) return;
  capturing = false;
  engine::Engine& engine = GetEngine();
  auto& graphics = engine.Service<graphics::Graphics>();
  const int width = engine.GetScreen().Width();
  const int height = engine.GetScreen().Height();
  // What the camera rendered is on the screen; the screen itself is left as it is.
  const assets::Texture2D source(graphics.Screen());
  auto target = std::make_unique<graphics::RenderTexture>(engine, width, height, 0);
  const assets::Material* material =
      mirror ? engine.Service<assets::BuiltinResources>().Load<assets::Material>(kMirrorMaterial) : nullptr;
  graphics.Blit(source, target.get(), material);
  // ActivePixels reads the active target, so it is set before ReadPixels and cleared before the
  // target is freed.
  graphics.SetActiveTarget(target.get());
  auto picture = std::make_unique<assets::Texture2D>(width, height, assets::TextureFormat::RGB24, false);
  picture->ReadPixels(engine.Service<graphics::Graphics>().ActivePixels(), {0, 0, width, height}, 0, 0);
  picture->Apply();
  graphics.SetActiveTarget(nullptr);
  target.reset();
  // Taken out of the member first, because the callback runs after this component has been given
  // up for destruction.
  Callback done = std::move(callback);
  callback = nullptr;
  engine.Destroy(*this);
  done(std::move(picture));
}

}  // namespace SpatialMap_SparseSpatialMap
