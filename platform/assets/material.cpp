/*
 * Computes the centred part of a picture that fills a view of another shape, cutting one axis at
 * most.
 */
#include "platform/assets/material.h"

#include <cmath>

namespace assets {

TextureWindow CoverWindow(float pictureAspect, float viewAspect) {
  TextureWindow window;
  if (!(pictureAspect > 0) || !(viewAspect > 0) || !std::isfinite(pictureAspect) ||
      !std::isfinite(viewAspect))
    return window;
  if (pictureAspect > viewAspect) {
    // A 2:1 picture in a square view gets scale 0.5 and offset 0.25.
    window.scale.x = viewAspect / pictureAspect;
    window.offset.x = (1 - window.scale.x) / 2;
  } else {
    window.scale.y = pictureAspect / viewAspect;
    window.offset.y = (1 - window.scale.y) / 2;
  }
  return window;
}

}  // namespace assets
