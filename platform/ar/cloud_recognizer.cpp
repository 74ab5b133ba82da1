/*
 * Resolve copies what a request needs out of the frame, hands it to the cloud service and passes
 * the answer to the caller's callback. Early failures are posted through the mapping system, while
 * answers arriving off the main thread are scheduled through the AR system. Both routes end in one
 * shared delivery step.
 */
#include "platform/ar/cloud_recognizer.h"

#include <string>
#include <utility>

#include "platform/ar/ar_system.h"
#include "platform/ar/map_system.h"
#include "platform/engine/engine.h"

namespace ar {

namespace {
CloudRecognizationResult Failure(std::string message) {
  CloudRecognizationResult result;
  result.status = CloudStatus::UnknownError;
  result.errorMessage = std::move(message);
  return result;
}
}  // namespace

void CloudRecognizer::Resolve(const std::shared_ptr<InputFrame>& frame, Callback callback) {
  engine::Engine& engine = GetEngine();
  MappingSystem& mapping = MappingSystem::Of(engine);
  const engine::Ref<CloudRecognizer> self(this);
  // Every answer reaches the caller on the main thread, and only while this recognizer exists.
  auto deliver = [self, callback = std::move(callback)](CloudRecognizationResult result) {
    if (self && callback) callback(std::move(result));
  };
  // Posted rather than called here, so the caller's callback doesn't run while its own call to
  // Resolve is still on the stack.
  auto failLater = [&mapping, deliver](std::string message) {
    mapping.Post([deliver, message = std::move(message)] { deliver(Failure(message)); });
  };

  if (!frame || frame->Disposed()) return failLater("the input frame is missing or disposed");
  CloudService* service = mapping.GetCloudService();
  if (!service) return failLater("no cloud recognition service is available");
  // The settings are taken whole from one side: with an own address but an empty appId, the empty
  // appId is sent.
  const CloudServiceConfig& settings =
      config.serverAddress.empty() ? mapping.GetCloudServiceConfig() : config;
  if (settings.serverAddress.empty()) return failLater("the cloud recognizer has no service address");

  CloudRequest request;
  request.picture = frame->CameraImage();
  request.parameters = frame->Parameters();
  request.cameraPose = frame->CameraPose();
  request.frameIndex = frame->Index();
  request.config = settings;
  ArSystem& system = ArSystem::Of(engine);
  service->Resolve(std::move(request), [&engine, &system, deliver](CloudRecognizationResult result) {
    if (engine.IsMainThread()) {
      deliver(std::move(result));
    } else {
      // The lambda is mutable so the result can be moved out; a const capture would be copied.
      system.Schedule([deliver, result = std::move(result)]() mutable { deliver(std::move(result)); });
    }
  });
}

}  // namespace ar
