/*
 * A tightly packed picture buffer that owns its bytes, three per pixel with no padding between
 * rows. Both sized constructors throw on a negative size, and the one taking a buffer also rejects
 * a wrong length.
 */
#pragma once
// RGB888 pixel buffers as the AR package exchanges them (camera pictures, map previews, target pictures).
// Rows run top to bottom, as cameras deliver them.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ar {

class Image {
 public:
  Image() = default;
  Image(int width, int height) : width_(width), height_(height) {
    if (width < 0 || height < 0) throw std::invalid_argument("ar::Image: negative size");
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  }
  Image(int width, int height, std::vector<std::uint8_t> rgb)
      : width_(width), height_(height), pixels_(std::move(rgb)) {
    // Checks pixels_, since rgb has already been moved from.
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
      throw std::invalid_argument("ar::Image: the buffer does not hold width x height RGB pixels");
    }
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  const std::vector<std::uint8_t>& Buffer() const { return pixels_; }
  std::vector<std::uint8_t>& Buffer() { return pixels_; }
  // No bounds check. In a picture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
  std::uint8_t* Pixel(int x, int y) { return &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3]; }
  const std::uint8_t* Pixel(int x, int y) const {
    return &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace ar
