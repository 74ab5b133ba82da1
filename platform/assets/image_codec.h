#pragma once
// JPEG (libjpeg-turbo) and PNG (libpng) encoding and decoding of images.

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

// Decodes a PNG or a JPEG, told apart by their signatures. PNGs with alpha give RGBA32, everything else
// RGB24 (greyscale is spread over the three channels). Truncated or corrupt data and images over
// kMaxImageSide pixels on a side are an ImageError.
Image DecodeImage(std::span<const std::uint8_t> bytes);
Image DecodeJpeg(std::span<const std::uint8_t> bytes);
Image DecodePng(std::span<const std::uint8_t> bytes);
bool LooksLikePng(std::span<const std::uint8_t> bytes);
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

// Quality from 1 to 100; values outside are clamped. Alpha is dropped.
std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality = 75);
std::vector<std::uint8_t> EncodePng(const Image& image);

}  // namespace assets
