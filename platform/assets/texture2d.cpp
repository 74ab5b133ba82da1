/*
 * Wraps an Image with decoding, encoding and a clipped pixel copy. Pixel changes here leave the
 * apply count alone, so callers still have to call Apply.
 */
#include "platform/assets/texture2d.h"

#include <algorithm>

#include "platform/assets/image_codec.h"

namespace assets {

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : image_(width, height, format), mipChain_(mipChain) {}

Texture2D::Texture2D(Image image) : image_(std::move(image)) {}

void Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
  // The assignment happens only after decoding returns, so an exception leaves the old image
  // whole.
  image_ = DecodeImage(bytes);
}

std::vector<std::uint8_t> Texture2D::EncodeToJpg(int quality) const {
  return EncodeJpeg(image_, quality);
}

std::vector<std::uint8_t> Texture2D::EncodeToPng() const {
  return EncodePng(image_);
}

void Texture2D::ReadPixels(const Image& from, PixelRect source, int destX, int destY) {
  // Clip the source rectangle to the source, then the destination to this texture, moving both together.
  int sx = source.x, sy = source.y, w = source.width, h = source.height, dx = destX, dy = destY;
  // Handles one axis at a time. With s = -2, d = 0 and extent 10, it gives s = 0, d = 2 and extent
  // 8, so the remaining pixels keep their place.
  auto clip = [&](int& s, int& d, int& extent, int sourceSize, int destSize) {
    if (s < 0) {
      extent += s;
      d -= s;
      s = 0;
    }
    if (d < 0) {
      extent += d;
      s -= d;
      d = 0;
    }
    extent = std::min({extent, sourceSize - s, destSize - d});
  };
  clip(sx, dx, w, from.width, image_.width);
  clip(sy, dy, h, from.height, image_.height);
  // Rectangles that don't overlap leave a zero or negative extent.
  if (w <= 0 || h <= 0) return;
  const int toBytes = BytesPerPixel(image_.format);
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* p = from.PixelAt(sx, sy + row);
    std::uint8_t* q = image_.PixelAt(dx, dy + row);
    for (int x = 0; x < w; ++x, p += BytesPerPixel(from.format), q += toBytes) {
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      // A source without alpha becomes opaque; a three-byte destination drops alpha.
      if (toBytes == 4) q[3] = from.format == TextureFormat::RGBA32 ? p[3] : 255;
    }
  }
}

}  // namespace assets
