#pragma once
// Something a camera renders into: the screen or a render texture.

#include "platform/engine/texture.h"

namespace engine {

class RenderSurface : public Texture {
 public:
  // Copies this surface's pixels into `destination`, or onto the screen when it is none.
  virtual void CopyTo(RenderSurface* destination) = 0;
};

}  // namespace engine
