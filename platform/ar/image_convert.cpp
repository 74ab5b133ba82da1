/*
 * Converts between the package's top-down RGB pictures and the engine's bottom-up images, and
 * decodes encoded bytes into the former. The two converters copy into a new buffer; decoding
 * reworks the decoder's buffer and hands it over.
 */
#include "platform/ar/image_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/assets/image_codec.h"

namespace ar {

Image FromEngineImage(const assets::Image& image) {
  Image out(image.width, image.height);
  const int bpp = assets::BytesPerPixel(image.format);
  for (int y = 0; y < image.height; ++y) {
    // With height 4, output row 0 reads engine row 3. Only the first three bytes of each pixel are
    // copied, so a fourth is dropped.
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
  assets::Image decoded = assets::DecodeImage(bytes);
  // Converted in place, so the picture is never held twice: alpha dropped, then the rows turned top-down.
  std::vector<std::uint8_t>& pixels = decoded.pixels;
  const std::size_t count =
      static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height);
  if (decoded.format == assets::TextureFormat::RGBA32) {
    // Source and target can overlap (pixel 1 moves from bytes 4-6 to 3-5), hence memmove. Going
    // upwards, no write reaches a pixel still unread.
    for (std::size_t i = 0; i < count; ++i) std::memmove(&pixels[i * 3], &pixels[i * 4], 3);
    pixels.resize(count * 3);
  }
  const std::size_t row = static_cast<std::size_t>(decoded.width) * 3;
  // Half the rows suffice: with height 5, rows 0 and 4 then 1 and 3 swap, and row 2 stays.
  for (int y = 0; y < decoded.height / 2; ++y) {
    const auto top = pixels.begin() + static_cast<std::ptrdiff_t>(y * row);
    const auto bottom = pixels.begin() + static_cast<std::ptrdiff_t>((decoded.height - 1 - y) * row);
    std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(row), bottom);
  }
  return Image(decoded.width, decoded.height, std::move(pixels));
}

}  // namespace ar
