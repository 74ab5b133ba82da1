#pragma once
// Frames the session hands out on every frame change: an output frame, which yields the input frame
// (camera picture and parameters) that a caller disposes after use.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ar/camera_parameters.h"
#include "platform/ar/image.h"
#include "platform/ar/pose.h"

namespace ar {

class InputFrame {
 public:
  InputFrame(std::int64_t index, double timestamp, CameraParameters parameters, Pose cameraPose,
             std::function<Image()> image)
      : index_(index),
        timestamp_(timestamp),
        parameters_(parameters),
        cameraPose_(cameraPose),
        image_(std::move(image)) {}

  std::int64_t Index() const { return index_; }
  double Timestamp() const { return timestamp_; }
  const CameraParameters& Parameters() const { return parameters_; }
  const Pose& CameraPose() const { return cameraPose_; }
  // The camera picture; empty once disposed.
  Image CameraImage() const { return disposed_ || !image_ ? Image() : image_(); }
  void Dispose() {
    disposed_ = true;
    image_ = nullptr;
  }
  bool Disposed() const { return disposed_; }

 private:
  std::int64_t index_;
  double timestamp_;
  CameraParameters parameters_;
  Pose cameraPose_;
  std::function<Image()> image_;
  bool disposed_ = false;
};

class OutputFrame {
 public:
  explicit OutputFrame(std::shared_ptr<ar::InputFrame> input) : input_(std::move(input)) {}
  // A handle of its own for the caller, who disposes it.
  std::shared_ptr<ar::InputFrame> InputFrame() const { return std::make_shared<ar::InputFrame>(*input_); }

 private:
  std::shared_ptr<ar::InputFrame> input_;
};

}  // namespace ar
