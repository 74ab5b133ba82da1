#pragma once
// Converts points between the screen as a camera shows it and the device camera's image.

#include "platform/ar/camera_parameters.h"
#include "platform/engine/camera.h"

namespace ar {

// A point in normalised screen coordinates (0..1, origin lower left) to camera image pixels (origin top
// left), for the frame's camera parameters and the camera that shows the view.
engine::Vector2 ScreenToImage(engine::Vector2 screenPoint, const CameraParameters& parameters,
                              const engine::Camera& camera);

}  // namespace ar
