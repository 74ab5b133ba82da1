#include "platform/assets/image_codec.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace assets {

namespace {

struct TurboJpegHandle {
  explicit TurboJpegHandle(bool compress) : handle(compress ? tjInitCompress() : tjInitDecompress()) {
    if (handle == nullptr)
      throw ImageError(std::string("JPEG: cannot start libjpeg-turbo: ") + tjGetErrorStr());
  }
  ~TurboJpegHandle() { tjDestroy(handle); }
  TurboJpegHandle(const TurboJpegHandle&) = delete;
  TurboJpegHandle& operator=(const TurboJpegHandle&) = delete;
  tjhandle handle;
};

struct PngImage {
  PngImage() {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  png_image image;
};

void CheckSize(const char* format, long width, long height) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    throw ImageError(std::string(format) + ": image size " + std::to_string(width) + "x" +
                     std::to_string(height) + " is outside 1.." + std::to_string(kMaxImageSide) +
                     " pixels a side");
  }
}

void CheckImage(const char* operation, const Image& image) {
  CheckSize(operation, image.width, image.height);
  if (image.pixels.size() != image.RowBytes() * static_cast<std::size_t>(image.height)) {
    throw ImageError(std::string(operation) + ": the pixel buffer does not match the image size");
  }
}

}  // namespace

bool LooksLikePng(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

bool LooksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Image DecodeImage(std::span<const std::uint8_t> bytes) {
  if (LooksLikePng(bytes)) return DecodePng(bytes);
  if (LooksLikeJpeg(bytes)) return DecodeJpeg(bytes);
  throw ImageError("image: the data is neither a PNG nor a JPEG");
}

Image DecodeJpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) throw ImageError("JPEG: no data");
  TurboJpegHandle jpeg(false);
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  auto* data =
      const_cast<unsigned char*>(bytes.data());  // libjpeg-turbo 2 takes a non-const pointer, never writes
  const auto size = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(jpeg.handle, data, size, &width, &height, &subsampling, &colorspace) != 0) {
    throw ImageError(std::string("JPEG: ") + tjGetErrorStr2(jpeg.handle));
  }
  CheckSize("JPEG", width, height);
  Image image(width, height, TextureFormat::RGB24);
  // A warning (such as data ending early) stops decoding: a half-grey picture is not a picture.
  if (tjDecompress2(jpeg.handle, data, size, image.pixels.data(), width, 0, height, TJPF_RGB,
                    TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    throw ImageError(std::string("JPEG: ") + tjGetErrorStr2(jpeg.handle));
  }
  return image;
}

Image DecodePng(std::span<const std::uint8_t> bytes) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) {
    throw ImageError(std::string("PNG: ") + png.image.message);
  }
  CheckSize("PNG", png.image.width, png.image.height);
  const bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  Image image(static_cast<int>(png.image.width), static_cast<int>(png.image.height),
              alpha ? TextureFormat::RGBA32 : TextureFormat::RGB24);
  // A negative stride asks libpng for the rows bottom-up.
  const auto stride = -static_cast<png_int_32>(image.RowBytes());
  if (!png_image_finish_read(&png.image, nullptr, image.pixels.data(), stride, nullptr)) {
    throw ImageError(std::string("PNG: ") + png.image.message);
  }
  return image;
}

std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality) {
  CheckImage("JPEG", image);
  TurboJpegHandle jpeg(true);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const int format = image.format == TextureFormat::RGB24 ? TJPF_RGB : TJPF_RGBA;
  const int result = tjCompress2(jpeg.handle, image.pixels.data(), image.width, 0, image.height, format, &out,
                                 &outSize, TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_BOTTOMUP);
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
  if (result != 0) throw ImageError(std::string("JPEG: ") + tjGetErrorStr2(jpeg.handle));
  return std::vector<std::uint8_t>(out, out + outSize);
}

std::vector<std::uint8_t> EncodePng(const Image& image) {
  CheckImage("PNG", image);
  PngImage png;
  png.image.width = static_cast<png_uint_32>(image.width);
  png.image.height = static_cast<png_uint_32>(image.height);
  png.image.format = image.format == TextureFormat::RGB24 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  const auto stride = -static_cast<png_int_32>(image.RowBytes());
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, image.pixels.data(), stride, nullptr)) {
    throw ImageError(std::string("PNG: ") + png.image.message);
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, image.pixels.data(), stride, nullptr)) {
    throw ImageError(std::string("PNG: ") + png.image.message);
  }
  out.resize(size);
  return out;
}

}  // namespace assets
