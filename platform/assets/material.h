#pragma once
// How a surface is drawn: a colour, a main texture and, for blits, an effect on the copied pixels.

#include "platform/engine/color.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/texture.h"

namespace assets {

enum class BlitEffect {
  None,
  MirrorHorizontally,  // the left edge of the source lands on the right edge of the target (also when drawn)
};

// The part of a texture a surface shows: texture coordinates (u, v) on the surface read the texture at
// (u, v) * scale + offset. The whole texture by default.
struct TextureWindow {
  engine::Vector2 scale{1, 1};
  engine::Vector2 offset{0, 0};
};

// The centred part of a picture of `pictureAspect` (width / height) that fills a view of `viewAspect` without
// stretching it: the picture's height or width is cut, never both. The whole picture for a bad aspect.
TextureWindow CoverWindow(float pictureAspect, float viewAspect);

class Material : public engine::Object {
 public:
  Material() = default;
  explicit Material(std::string name) { SetName(std::move(name)); }
  // A copy shares the texture handle and takes the colour and effect.
  Material(const Material& other) = default;

  engine::Color color{1, 1, 1, 1};
  engine::Ref<engine::Texture> mainTexture;
  // What a mesh drawn with this material shows of the main texture.
  TextureWindow mainTextureWindow;
  BlitEffect effect = BlitEffect::None;
};

}  // namespace assets
