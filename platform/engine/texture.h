#pragma once
// A picture on the GPU side of the engine: what UI images, materials and cameras draw from or into.
// Pixel storage and codecs belong to the assets module, which derives the concrete textures.

#include "platform/engine/object.h"

namespace engine {

class Texture : public Object {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

}  // namespace engine
