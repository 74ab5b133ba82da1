#pragma once
// Between the package's RGB888 pictures (rows top to bottom) and the engine's images (rows bottom-up).

#include <span>

#include "platform/ar/image.h"
#include "platform/assets/image.h"

namespace ar {

Image FromEngineImage(const assets::Image& image);
assets::Image ToEngineImage(const Image& image);
// Decodes a PNG or JPEG file's bytes; throws assets::ImageError when it cannot.
Image DecodePicture(std::span<const std::uint8_t> bytes);

}  // namespace ar
