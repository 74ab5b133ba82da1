#pragma once
// Marks the object that renders the camera picture and names the camera whose view it fills.

#include "platform/engine/camera.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace ar {

class RenderCamera : public engine::Script {
 public:
  engine::Ref<engine::Camera> targetCamera;
  template <class V>
  void Fields(V& v) {
    v("targetCamera", targetCamera);
  }
};

}  // namespace ar
