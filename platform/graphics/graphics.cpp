/*
 * Keeps one engine's screen as an image in memory and copies texture pixels on the CPU. The screen
 * buffer is reached through ScreenImage, which first fits it to the current screen size and then
 * lets the screen source overwrite it with a newer frame. Blit resolves its source and target to
 * images and resamples one into the other, and RenderTexture::CopyTo ends in the same Blit through
 * the Graphics service. Camera backgrounds and mesh renderers are only listed here for whoever
 * draws them.
 */
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/texture2d.h"
#include "platform/engine/engine.h"
#include "platform/graphics/mesh_renderer.h"

namespace graphics {

namespace {

// The reference points into the texture itself, so Blit can compare its address with the target's
// to notice a copy onto itself.
const assets::Image& PixelsOf(const engine::Texture& texture) {
  if (const auto* t = dynamic_cast<const assets::Texture2D*>(&texture)) return t->Pixels();
  if (const auto* r = dynamic_cast<const RenderTexture*>(&texture)) return r->Pixels();
  throw std::invalid_argument("blit: " + engine::TypeName(typeid(texture)) + " has no pixels to copy");
}

}  // namespace

Graphics::Graphics(engine::Engine& engine) : engine_(engine) {}

assets::Image& Graphics::ScreenImage() {
  const int width = engine_.GetScreen().Width();
  const int height = engine_.GetScreen().Height();
  // A new size discards the old frame; the empty check also fills the buffer on first use.
  if (screen_.width != width || screen_.height != height || screen_.pixels.empty()) {
    screen_ = assets::Image(width, height, assets::TextureFormat::RGBA32);
    screen_.Fill(clearColor_);
  }
  // When the source has no new frame, pixels set or blitted earlier stay. The fit is checked only
  // after a frame was written, because ReadScreen may resize the image or change its format.
  if (screenSource_ != nullptr && screenSource_->ReadScreen(screen_) &&
      (screen_.width != width || screen_.height != height ||
       screen_.format != assets::TextureFormat::RGBA32)) {
    throw std::logic_error("the renderer handed over a frame that does not fit the screen");
  }
  return screen_;
}

void Graphics::SetCameraBackground(const engine::Camera& camera, const engine::Texture* picture,
                                   bool mirrored) {
  // Removing the camera's old entry first keeps at most one per camera, and entries whose camera
  // reference is empty go with it. A null picture therefore just ends the background.
  std::erase_if(backgrounds_, [&](const Background& b) { return !b.camera || b.camera.Get() == &camera; });
  if (picture != nullptr) {
    backgrounds_.push_back(
        {const_cast<engine::Camera*>(&camera), const_cast<engine::Texture*>(picture), mirrored});
  }
}

bool Graphics::CameraBackgroundMirrored(const engine::Camera& camera) const {
  for (const Background& b : backgrounds_) {
    if (b.camera.Get() == &camera) return b.mirrored;
  }
  return false;
}

const engine::Texture* Graphics::CameraBackground(const engine::Camera& camera) const {
  for (const Background& b : backgrounds_) {
    if (b.camera.Get() == &camera) return b.picture.Get();
  }
  return nullptr;
}

void Graphics::AddMeshRenderer(MeshRenderer& renderer) {
  meshRenderers_.Add(renderer);
}

void Graphics::RemoveMeshRenderer(MeshRenderer& renderer) {
  meshRenderers_.Remove(renderer);
}

void Graphics::OnEndOfFrame() {
  meshRenderers_.Prune();
}

void Graphics::OnShutdown() {
  meshRenderers_.Clear();
}

const assets::Image& Graphics::Screen() {
  return ScreenImage();
}

void Graphics::SetScreenContents(const assets::Image& frame) {
  // Fetched before the size check, so the frame is compared with the current screen size and a
  // waiting source frame is taken in now instead of replacing this one at the next read. A frame
  // drawn later still replaces it.
  assets::Image& screen = ScreenImage();
  if (frame.width != screen.width || frame.height != screen.height) {
    throw std::invalid_argument("screen contents of " + std::to_string(frame.width) + "x" +
                                std::to_string(frame.height) + " do not fit a screen of " +
                                std::to_string(screen.width) + "x" + std::to_string(screen.height));
  }
  screen = assets::ToRgba(frame);
}

void Graphics::SetClearColor(engine::Color color) {
  clearColor_ = color;
  // Paints over the current contents at once. The colour is stored first, so a buffer remade by
  // this call already uses it.
  ScreenImage().Fill(color);
}

const assets::Image& Graphics::ActivePixels() {
  if (RenderTexture* target = activeTarget_.Get()) return target->Pixels();
  return ScreenImage();
}

// Nearest-neighbour copy without blending: each target pixel takes one source pixel, alpha
// included. An unsupported source throws before the target is touched.
void Graphics::Blit(const engine::Texture& source, RenderTexture* target, const assets::Material* material) {
  const assets::Image& original = PixelsOf(source);
  assets::Image& to = target != nullptr ? target->Pixels() : ScreenImage();
  // Copied first when the source is the target itself, or not RGBA32.
  std::optional<assets::Image> converted;
  // Copying within one image would read pixels already overwritten, and the loops below step 4
  // bytes a pixel, which only RGBA32 fits.
  if (&original == &to || original.format != assets::TextureFormat::RGBA32)
    converted = assets::ToRgba(original);
  const assets::Image& from = converted ? *converted : original;
  // Counted before the empty-size return, so the change count rises even when no pixel is copied.
  if (target != nullptr) target->MarkChanged();
  if (from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0) return;
  const bool mirror = material != nullptr && material->effect == assets::BlitEffect::MirrorHorizontally;
  const engine::Color tint = material != nullptr ? material->color : engine::Color{1, 1, 1, 1};
  const bool tinted = tint != engine::Color{1, 1, 1, 1};
  const float channels[4] = {tint.r, tint.g, tint.b, tint.a};
  // The source column of every target column, worked out once for all rows.
  std::vector<int> columns(static_cast<std::size_t>(to.width));
  for (int x = 0; x < to.width; ++x) {
    // Widened to long long so the product cannot overflow int; the result stays below from.width.
    // From 4 columns to 2, x = 0 and 1 read columns 0 and 2, byte offsets 0 and 8; mirrored they
    // read 3 and 1, offsets 12 and 4.
    const int sx = static_cast<int>(static_cast<long long>(x) * from.width / to.width);
    columns[static_cast<std::size_t>(x)] = 4 * (mirror ? from.width - 1 - sx : sx);
  }
  // Heights need not match: the source row is chosen for each target row, so whole rows can be
  // copied even when the picture is stretched vertically.
  const bool straight = !mirror && !tinted && from.width == to.width;
  for (int y = 0; y < to.height; ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y) * from.height / to.height);
    const std::uint8_t* row = from.PixelAt(0, sy);
    std::uint8_t* q = to.PixelAt(0, y);
    if (straight) {
      std::copy_n(row, 4 * static_cast<std::size_t>(to.width), q);
      continue;
    }
    for (int x = 0; x < to.width; ++x, q += 4) {
      const std::uint8_t* p = row + columns[static_cast<std::size_t>(x)];
      if (!tinted) {
        std::copy_n(p, 4, q);
        continue;
      }
      for (int c = 0; c < 4; ++c) {
        // Adding 0.5 rounds to nearest before the cast truncates: 101 tinted by 0.5 gives 50.5 +
        // 0.5 = 51. The clamp holds tints above 1 at 255.
        q[c] = static_cast<std::uint8_t>(std::clamp(p[c] * channels[c] + 0.5f, 0.0f, 255.0f));
      }
    }
  }
}

RenderTexture::RenderTexture(engine::Engine& engine, int width, int height, int depthBits)
    : engine_(&engine), image_(width, height, assets::TextureFormat::RGBA32), depthBits_(depthBits) {
  if (depthBits != 0 && depthBits != 16 && depthBits != 24 && depthBits != 32) {
    throw std::invalid_argument("a render texture's depth is 0, 16, 24 or 32 bits, not " +
                                std::to_string(depthBits));
  }
}

void RenderTexture::CopyTo(engine::RenderSurface* destination) {
  auto* target = dynamic_cast<RenderTexture*>(destination);
  // The cast gives null both for no destination and for another kind of surface. Without this test
  // the second case would land on the screen.
  if (destination != nullptr && target == nullptr) {
    throw std::invalid_argument("a render texture copies only into another render texture or the screen");
  }
  engine_->Service<Graphics>().Blit(*this, target, nullptr);
}

}  // namespace graphics
