#pragma once
// Pixels in memory: 8 bits a channel, rows bottom-up as the engine stores them (row 0 is the lowest).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/color.h"

namespace assets {

enum class TextureFormat { RGB24, RGBA32 };

constexpr int BytesPerPixel(TextureFormat format) {
  return format == TextureFormat::RGB24 ? 3 : 4;
}

// No image side may exceed this; larger files are refused before any pixel is allocated.
inline constexpr int kMaxImageSide = 16384;
// Nor may a decoded picture hold more pixels than this (8192x4096, or a 6000x5000 photo: 128 MiB as RGBA).
inline constexpr std::size_t kMaxImagePixels = std::size_t{32} << 20;

struct Image {
  int width = 0;
  int height = 0;
  TextureFormat format = TextureFormat::RGBA32;
  std::vector<std::uint8_t> pixels;

  Image() = default;
  // Every pixel transparent black (RGBA32) or black (RGB24).
  Image(int width, int height, TextureFormat format);

  std::size_t RowBytes() const { return static_cast<std::size_t>(width) * BytesPerPixel(format); }
  std::uint8_t* PixelAt(int x, int y) { return pixels.data() + y * RowBytes() + x * BytesPerPixel(format); }
  const std::uint8_t* PixelAt(int x, int y) const {
    return pixels.data() + y * RowBytes() + x * BytesPerPixel(format);
  }
  engine::Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, engine::Color color);
  void Fill(engine::Color color);
};

// The same pixels as `image`, as RGBA32.
Image ToRgba(const Image& image);

}  // namespace assets
