#pragma once
// How a surface is drawn: a colour, a main texture and, for blits, an effect on the copied pixels.

#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/texture.h"

namespace assets {

enum class BlitEffect {
  None,
  MirrorHorizontally,  // the left edge of the source lands on the right edge of the target
};

class Material : public engine::Object {
 public:
  Material() = default;
  explicit Material(std::string name) { SetName(std::move(name)); }
  // A copy shares the texture handle and takes the colour and effect.
  Material(const Material& other) = default;

  engine::Color color{1, 1, 1, 1};
  engine::Ref<engine::Texture> mainTexture;
  BlitEffect effect = BlitEffect::None;
};

}  // namespace assets
