#pragma once
// Something a camera renders into: the screen or a render texture.

#include "platform/engine/object.h"

namespace engine {

class RenderSurface : public Object {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Copies this surface's pixels into `destination`, or onto the screen when it is none.
  virtual void CopyTo(RenderSurface* destination) = 0;
};

}  // namespace engine
