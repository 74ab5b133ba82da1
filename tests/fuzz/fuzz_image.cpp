// PNG and JPEG pictures: decode against a budget; what decodes encodes as PNG and decodes to the same
// pixels, and as JPEG to the same size.

#include "platform/assets/image_codec.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using armod::fuzz::FuzzCheck;
  assets::Image image;
  try {
    assets::PixelBudget budget(std::size_t{4} << 20);
    image = assets::DecodeImage(armod::fuzz::Bytes(data, size), &budget);
  } catch (const assets::ImageError&) {
    return 0;
  }
  FuzzCheck(image.pixels.size() == image.RowBytes() * static_cast<std::size_t>(image.height),
            "the pixels fill the picture");
  const assets::Image png = assets::DecodePng(assets::EncodePng(image));
  FuzzCheck(png.width == image.width && png.height == image.height && png.format == image.format &&
                png.pixels == image.pixels,
            "a PNG round trip keeps every pixel");
  const assets::Image jpeg = assets::DecodeJpeg(assets::EncodeJpeg(image));
  FuzzCheck(jpeg.width == image.width && jpeg.height == image.height, "a JPEG round trip keeps the size");
  return 0;
}
