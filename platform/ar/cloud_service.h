#pragma once
// The cloud recognition service: takes a camera frame and answers which stored picture it shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ar/ar_types.h"
#include "platform/ar/camera_parameters.h"
#include "platform/ar/cloud_service_config.h"
#include "platform/ar/image.h"
#include "platform/ar/pose.h"
#include "platform/ar/target.h"

namespace ar {

struct CloudRecognizationResult {
  CloudStatus status = CloudStatus::UnknownError;
  std::optional<std::string> errorMessage;
  // A target of the receiver's own, present when a picture was found; the receiver disposes it.
  std::shared_ptr<Target> target;
};

struct CloudRequest {
  // Copied when the request is made, because the caller disposes the frame when resolve returns.
  Image picture;
  CameraParameters parameters;
  Pose cameraPose;
  std::int64_t frameIndex = 0;
  CloudServiceConfig config;
};

class CloudService {
 public:
  virtual ~CloudService() = default;
  // `done` runs once; on the main thread for the simulator, possibly on another thread for a server.
  virtual void Resolve(CloudRequest request, std::function<void(CloudRecognizationResult)> done) = 0;
  // Once a frame on the main thread, during the device update.
  virtual void Update() {}
};

}  // namespace ar
