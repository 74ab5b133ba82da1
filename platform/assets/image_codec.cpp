/*
 * Turns PNG and JPEG bytes into Image pixels and back, through libpng's simplified API and the
 * TurboJPEG API. A decoder reads the header, puts the declared size through CheckHeader, and only
 * then allocates the Image and decodes into it. Encoders check the image first, because the
 * libraries get bare pointers. Library failures come out as ImageError, and small owner types
 * release the library's state when one is thrown. Rows are bottom-up in memory in both directions.
 */
#include "platform/assets/image_codec.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace assets {

namespace {

struct TurboJpegHandle {
  explicit TurboJpegHandle(bool compress) : handle(compress ? tjInitCompress() : tjInitDecompress()) {
    // With no handle made, the error text has to come from the call that takes none.
    if (handle == nullptr)
      throw ImageError(std::string("JPEG: cannot start libjpeg-turbo: ") + tjGetErrorStr());
  }
  ~TurboJpegHandle() { tjDestroy(handle); }
  TurboJpegHandle(const TurboJpegHandle&) = delete;
  TurboJpegHandle& operator=(const TurboJpegHandle&) = delete;
  tjhandle handle;
};

// Owns libpng's read or write state. The struct must be zeroed and carry the version before libpng
// sees it, and the destructor frees what an abandoned read leaves behind.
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

// Stricter than Image's constructor, which allows a side of 0: a picture to decode or encode has
// at least one pixel.
void CheckSize(const char* format, long width, long height) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    throw ImageError(std::string(format) + ": image size " + std::to_string(width) + "x" +
                     std::to_string(height) + " is outside 1.." + std::to_string(kMaxImageSide) +
                     " pixels a side");
  }
}

// The checks of a decoder's header before its pixels are allocated. `minimumBytes` is the least data a
// file of that size and kind can hold.
void CheckHeader(const char* format, long width, long height, std::size_t fileBytes, double minimumBytes,
                 PixelBudget* budget) {
  CheckSize(format, width, height);
  // Cannot overflow, since CheckSize holds both sides to 16384. A 16384x2048 picture is exactly at
  // the pixel limit and passes; one more row is refused.
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixels > kMaxImagePixels) {
    throw ImageError(std::string(format) + ": image size " + std::to_string(width) + "x" +
                     std::to_string(height) + " is more than " + std::to_string(kMaxImagePixels) + " pixels");
  }
  if (static_cast<double>(fileBytes) < minimumBytes) {
    throw ImageError(std::string(format) + ": " + std::to_string(fileBytes) +
                     " bytes cannot hold an image of " + std::to_string(width) + "x" +
                     std::to_string(height) + " pixels");
  }
  // Taken last, so a header that fails an earlier check uses up none of the budget.
  if (budget != nullptr) budget->Take(format, width, height);
}

// Deflate makes at most 1032 bytes of 1 compressed byte; a row is a filter byte and at least 1 bit a pixel.
double MinimumPngBytes(long width, long height) {
  constexpr double kMaxDeflateRatio = 1032;
  // For 8000x1032 a row takes at least 1 + 1000 bytes, so the file needs at least 1001 * 1032 /
  // 1032 = 1001 bytes.
  return static_cast<double>(height) * (1.0 + std::ceil(static_cast<double>(width) / 8)) / kMaxDeflateRatio;
}

// Huffman-coded scans take at least a bit for each 8x8 block of a component, and some component has a
// block for each 32x32 pixels at least (4x subsampling being the most there is). Arithmetic coding has no
// such floor; those files are held by the pixel limits alone.
double MinimumJpegBytes(std::span<const std::uint8_t> bytes, long width, long height) {
  // Walks the segments after the two-byte start marker until it knows the kind of frame. A break
  // at any point falls through to the Huffman floor below.
  for (std::size_t at = 2; at + 4 <= bytes.size();) {
    if (bytes[at] != 0xFF) break;
    const std::uint8_t marker = bytes[at + 1];
    // Extra 0xFF bytes may pad the space before a marker, so move on by one and look again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // 0xC4, 0xC8 and 0xCC lie among the frame markers but start no frame.
    const bool startOfFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      // Frames from 0xC9 up are arithmetic-coded; a minimum of 0 lets any file size pass.
      if (marker >= 0xC9) return 0;
      break;
    }
    if (marker == 0xDA) break;
    // The big-endian length counts its own two bytes but not the marker: a length of 16 moves on
    // by 18.
    at += 2 + (static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
  }
  // For 640x480 this is 20 * 15 = 300 blocks of one bit, or 37.5 bytes.
  return std::ceil(static_cast<double>(width) / 32) * std::ceil(static_cast<double>(height) / 32) / 8;
}

// The fields of Image are public and can drift apart. The encoders read as many bytes as the
// width, height and format imply, so a shorter buffer would be read past its end.
void CheckImage(const char* operation, const Image& image) {
  CheckSize(operation, image.width, image.height);
  if (image.pixels.size() != image.RowBytes() * static_cast<std::size_t>(image.height)) {
    throw ImageError(std::string(operation) + ": the pixel buffer does not match the image size");
  }
}

}  // namespace

void PixelBudget::Take(const char* format, long width, long height) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Compared before subtracting, so left_ cannot wrap, and a refused picture takes nothing. With
  // 100 left, a 10x10 picture passes and leaves 0.
  if (pixels > left_) {
    throw ImageError(std::string(format) + ": image size " + std::to_string(width) + "x" +
                     std::to_string(height) + " is more than the " + std::to_string(left_) +
                     " pixels its archive may still decode");
  }
  left_ -= pixels;
}

bool LooksLikePng(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

bool LooksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Image DecodeImage(std::span<const std::uint8_t> bytes, PixelBudget* budget) {
  if (LooksLikePng(bytes)) return DecodePng(bytes, budget);
  if (LooksLikeJpeg(bytes)) return DecodeJpeg(bytes, budget);
  throw ImageError("image: the data is neither a PNG nor a JPEG");
}

Image DecodeJpeg(std::span<const std::uint8_t> bytes, PixelBudget* budget) {
  if (bytes.empty()) throw ImageError("JPEG: no data");
  TurboJpegHandle jpeg(false);
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  auto* data =
      const_cast<unsigned char*>(bytes.data());  // libjpeg-turbo 2 takes a non-const pointer, never writes
  const auto size = static_cast<unsigned long>(bytes.size());
  // Reads the header only; no pixels are decoded until its size has been checked.
  if (tjDecompressHeader3(jpeg.handle, data, size, &width, &height, &subsampling, &colorspace) != 0) {
    throw ImageError(std::string("JPEG: ") + tjGetErrorStr2(jpeg.handle));
  }
  CheckHeader("JPEG", width, height, bytes.size(), MinimumJpegBytes(bytes, width, height), budget);
  Image image(width, height, TextureFormat::RGB24);
  // A warning (such as data ending early) stops decoding: a half-grey picture is not a picture.
  if (tjDecompress2(jpeg.handle, data, size, image.pixels.data(), width, 0, height, TJPF_RGB,
                    TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    throw ImageError(std::string("JPEG: ") + tjGetErrorStr2(jpeg.handle));
  }
  return image;
}

Image DecodePng(std::span<const std::uint8_t> bytes, PixelBudget* budget) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) {
    throw ImageError(std::string("PNG: ") + png.image.message);
  }
  const long width = png.image.width;
  const long height = png.image.height;
  CheckHeader("PNG", width, height, bytes.size(), MinimumPngBytes(width, height), budget);
  // Read before the next line overwrites it: until then the format describes the file, afterwards
  // it tells libpng what to convert the pixels to.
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
  // A null `out` makes TurboJPEG allocate the output buffer itself, and the 0 after the width
  // means packed rows, as Image keeps them.
  const int result = tjCompress2(jpeg.handle, image.pixels.data(), image.width, 0, image.height, format, &out,
                                 &outSize, TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_BOTTOMUP);
  // Takes the buffer before the result is looked at, so it is freed both when encoding failed and
  // when the copy into the vector throws.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
  if (result != 0) throw ImageError(std::string("JPEG: ") + tjGetErrorStr2(jpeg.handle));
  return std::vector<std::uint8_t>(out, out + outSize);
}

std::vector<std::uint8_t> EncodePng(const Image& image, PngCompression compression) {
  CheckImage("PNG", image);
  PngImage png;
  if (compression == PngCompression::Fast) png.image.flags |= PNG_IMAGE_FLAG_FAST;
  png.image.width = static_cast<png_uint_32>(image.width);
  png.image.height = static_cast<png_uint_32>(image.height);
  png.image.format = image.format == TextureFormat::RGB24 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  const auto stride = -static_cast<png_int_32>(image.RowBytes());
  // Written once into room for the largest file such an image can make (asking the size first would
  // compress it twice).
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png.image);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, image.pixels.data(), stride, nullptr)) {
    throw ImageError(std::string("PNG: ") + png.image.message);
  }
  // The write has replaced `size` with the bytes it used, so the unused room is cut off.
  out.resize(size);
  return out;
}

}  // namespace assets
