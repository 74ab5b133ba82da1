#pragma once
// On the camera that draws the AR scene: once it has rendered a frame with a bridge registered, tells the
// bridge that the module has started.

#include "platform/engine/script.h"

class CameraStateController : public engine::Script {
 public:
  bool isFirstRender2 = true;

 protected:
  void OnAfterRender(engine::Camera& camera) override;
};
