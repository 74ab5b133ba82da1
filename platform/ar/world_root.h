#pragma once
// The scene object that stands for the device's world origin, with the world tracking status.

#include "platform/ar/ar_types.h"
#include "platform/engine/script.h"

namespace ar {

class WorldRoot : public engine::Script {
 public:
  TrackingStatus Status() const { return status_; }
  void SetStatus(TrackingStatus status) { status_ = status; }

 private:
  TrackingStatus status_ = TrackingStatus::NotTracking;
};

}  // namespace ar
