#pragma once
// JPEG (libjpeg-turbo) and PNG (libpng) encoding and decoding of images.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/assets/image.h"

namespace assets {

// A picture that cannot be decoded or encoded; the message says which format and why.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The pixels that a set of pictures (those of one archive) may still decode together.
class PixelBudget {
 public:
  explicit PixelBudget(std::size_t pixels) : left_(pixels) {}
  std::size_t Left() const { return left_; }
  // Takes the pixels of a `width` x `height` picture, or throws an ImageError naming `format`.
  void Take(const char* format, long width, long height);

 private:
  std::size_t left_;
};

// Decodes a PNG or a JPEG, told apart by their signatures. PNGs with alpha give RGBA32, everything else
// RGB24 (greyscale is spread over the three channels). Truncated or corrupt data is an ImageError, and so
// is, before any pixel is allocated, a header that declares more than kMaxImageSide pixels a side, more
// than kMaxImagePixels, more than `budget` has left, or more pixels than data of the file's size can hold.
Image DecodeImage(std::span<const std::uint8_t> bytes, PixelBudget* budget = nullptr);
Image DecodeJpeg(std::span<const std::uint8_t> bytes, PixelBudget* budget = nullptr);
Image DecodePng(std::span<const std::uint8_t> bytes, PixelBudget* budget = nullptr);
bool LooksLikePng(std::span<const std::uint8_t> bytes);
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

// Quality from 1 to 100; values outside are clamped. Alpha is dropped.
std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality = 75);
// Small files for what is shipped or kept; Fast for files written while the user waits (snapshots,
// previews), about twice as fast for a somewhat larger file.
enum class PngCompression { Small, Fast };
std::vector<std::uint8_t> EncodePng(const Image& image, PngCompression compression = PngCompression::Small);

}  // namespace assets
