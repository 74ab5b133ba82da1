#pragma once
// The cloud recognizer: sends a camera frame to the cloud recognition service and hands back the answer
// later, on the main thread during a frame. Its service address and credentials are settings and never
// appear in the log: its own when it has an address, else the package's (MappingSystem).

#include <functional>
#include <memory>

#include "platform/ar/cloud_service.h"
#include "platform/ar/frame.h"
#include "platform/engine/script.h"

namespace ar {

class CloudRecognizer : public engine::Script {
 public:
  CloudServiceConfig config;

  using Callback = std::function<void(CloudRecognizationResult)>;

  // The frame is read at once, so the caller may dispose it when this returns. The callback runs once,
  // during a later frame, while this recognizer exists; without a usable service the answer is an
  // unknown error with a message.
  void Resolve(const std::shared_ptr<InputFrame>& frame, Callback callback);
};

}  // namespace ar
