#pragma once
// The screen's size in pixels; a new size is seen from the next frame on.

#include <optional>

namespace engine {

class Screen {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int width, int height) { pending_ = Size{width, height}; }
  // Called by the engine at the start of a frame.
  void Apply() {
    if (pending_) {
      width_ = pending_->width;
      height_ = pending_->height;
      pending_.reset();
    }
  }

 private:
  struct Size {
    int width;
    int height;
  };
  int width_ = 1080;
  int height_ = 1920;
  std::optional<Size> pending_;
};

}  // namespace engine
