#pragma once
// Intrinsics of the device camera for one frame, in camera image pixels.

#include "platform/engine/math.h"

namespace ar {

struct CameraParameters {
  engine::Vector2 imageSize{640, 480};
  engine::Vector2 focalLength{500, 500};
  engine::Vector2 principalPoint{320, 240};
  // Degrees the camera image is turned against the screen's natural orientation.
  int cameraOrientation = 0;

  // Vertical field of view in degrees.
  float FieldOfView() const;
};

}  // namespace ar
