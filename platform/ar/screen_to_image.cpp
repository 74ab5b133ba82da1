#include "platform/ar/screen_to_image.h"

#include <cmath>

namespace ar {

engine::Vector2 ScreenToImage(engine::Vector2 screenPoint, const CameraParameters& parameters,
                              const engine::Camera& camera) {
  const float tanV = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  const float tanH = tanV * camera.Aspect();
  // The direction in camera space through the point, then its projection with the device's intrinsics.
  const float x = (2 * screenPoint.x - 1) * tanH;
  const float y = (2 * screenPoint.y - 1) * tanV;
  return {parameters.principalPoint.x + parameters.focalLength.x * x,
          parameters.principalPoint.y - parameters.focalLength.y * y};
}

}  // namespace ar
