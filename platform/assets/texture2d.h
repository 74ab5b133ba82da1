#pragma once
// A texture whose pixels the program reads and writes: decoded pictures, photos read from the screen.
// The owner releases it; handles to it then read as absent.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/assets/image.h"
#include "platform/engine/color.h"
#include "platform/engine/texture.h"

namespace engine {
class Engine;
}

namespace assets {

// A rectangle of pixels, origin at the lower left.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class Texture2D : public engine::Texture {
 public:
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = false);
  explicit Texture2D(Image image);

  int Width() const override { return image_.width; }
  int Height() const override { return image_.height; }
  TextureFormat Format() const { return image_.format; }
  bool MipChain() const { return mipChain_; }

  // Rows bottom-up, RGB or RGBA bytes; changes are seen by drawing after Apply.
  std::span<std::uint8_t> RawPixels() { return image_.pixels; }
  std::span<const std::uint8_t> RawPixels() const { return image_.pixels; }
  const Image& Pixels() const { return image_; }
  engine::Color GetPixel(int x, int y) const { return image_.GetPixel(x, y); }
  void SetPixel(int x, int y, engine::Color color) { image_.SetPixel(x, y, color); }

  // Hands the pixels to drawing. Without a GPU the pixels are used as they are; the count tells callers
  // that an upload happened.
  void Apply() { ++applyCount_; }
  int ApplyCount() const { return applyCount_; }

  // Takes the size, format and pixels of a PNG or JPEG; on an ImageError the texture is left as it was.
  void LoadImage(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> EncodeToJpg(int quality = 75) const;
  std::vector<std::uint8_t> EncodeToPng() const;

  // Copies `source` of `from` (the active render target's pixels or the screen's:
  // graphics::Graphics::ActivePixels) into this texture with its lower left corner at (destX, destY). What
  // lies outside the source or this texture is cut off.
  void ReadPixels(const Image& from, PixelRect source, int destX, int destY);

 private:
  Image image_;
  bool mipChain_ = false;
  int applyCount_ = 0;
};

}  // namespace assets
