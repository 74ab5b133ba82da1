#include "platform/ar/image_convert.h"

#include <cstring>

#include "platform/assets/image_codec.h"

namespace ar {

Image FromEngineImage(const assets::Image& image) {
  Image out(image.width, image.height);
  const int bpp = assets::BytesPerPixel(image.format);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.PixelAt(0, image.height - 1 - y);
    std::uint8_t* dst = out.Pixel(0, y);
    for (int x = 0; x < image.width; ++x) std::memcpy(dst + x * 3, src + x * bpp, 3);
  }
  return out;
}

assets::Image ToEngineImage(const Image& image) {
  assets::Image out(image.Width(), image.Height(), assets::TextureFormat::RGB24);
  for (int y = 0; y < image.Height(); ++y) {
    std::memcpy(out.PixelAt(0, image.Height() - 1 - y), image.Pixel(0, y),
                static_cast<std::size_t>(image.Width()) * 3);
  }
  return out;
}

Image DecodePicture(std::span<const std::uint8_t> bytes) {
  return FromEngineImage(assets::DecodeImage(bytes));
}

}  // namespace ar
