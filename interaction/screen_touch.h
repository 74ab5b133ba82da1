#pragma once
// Ray-casts a one-finger tap into the scene: the object hit is the tapped model, which replays its tap
// effect, advances its animation and is reported to the host.

#include <optional>

#include "platform/engine/script.h"
#include "platform/physics/raycast_hit.h"

class ScreenTouch : public engine::Script {
 public:
  // The last hit the tap ray-cast found.
  std::optional<physics::RaycastHit> hit;

 protected:
  void OnFrame() override;
};
