/*
 * Sizes, reads, fills and converts in-memory pixel buffers. The constructor makes one zeroed
 * buffer of packed rows, and the accessors find their bytes in it through PixelAt and
 * BytesPerPixel. Colours are floats from 0 to 1 outside and bytes inside. Coordinates are not
 * checked here, so callers keep x and y within the image.
 */
#include "platform/assets/image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace assets {

namespace {
std::uint8_t ToByte(float channel) {
  // Clamped before scaling, so 1.2 gives 255; 0.5 becomes 127.5 and rounds to 128.
  return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

Image::Image(int w, int h, TextureFormat f) : width(w), height(h), format(f) {
  if (w < 0 || h < 0 || w > kMaxImageSide || h > kMaxImageSide) {
    throw std::invalid_argument("image size " + std::to_string(w) + "x" + std::to_string(h) +
                                " is outside 0.." + std::to_string(kMaxImageSide) + " a side");
  }
  pixels.assign(RowBytes() * static_cast<std::size_t>(h), 0);
}

engine::Color Image::GetPixel(int x, int y) const {
  const std::uint8_t* p = PixelAt(x, y);
  const float alpha = format == TextureFormat::RGBA32 ? p[3] / 255.0f : 1.0f;
  return engine::Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, alpha);
}

void Image::SetPixel(int x, int y, engine::Color color) {
  std::uint8_t* p = PixelAt(x, y);
  p[0] = ToByte(color.r);
  p[1] = ToByte(color.g);
  p[2] = ToByte(color.b);
  if (format == TextureFormat::RGBA32) p[3] = ToByte(color.a);
}

void Image::Fill(engine::Color color) {
  // An empty image has no first pixel for SetPixel to write.
  if (width == 0 || height == 0) return;
  SetPixel(0, 0, color);
  const int bpp = BytesPerPixel(format);
  for (std::size_t i = bpp; i < pixels.size(); i += bpp) std::copy_n(pixels.begin(), bpp, pixels.begin() + i);
}

Image ToRgba(const Image& image) {
  if (image.format == TextureFormat::RGBA32) return image;
  Image out(image.width, image.height, TextureFormat::RGBA32);
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  for (std::size_t i = 0; i < count; ++i) {
    // Pixel 2 moves from byte 6 to byte 8, and its alpha goes to byte 11.
    std::copy_n(image.pixels.begin() + i * 3, 3, out.pixels.begin() + i * 4);
    out.pixels[i * 4 + 3] = 255;
  }
  return out;
}

}  // namespace assets
