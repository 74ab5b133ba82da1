#pragma once
// The cloud recognition service on a server (docs/CLOUD_API.md): each frame is sent as a JPEG on one of the
// engine's workers, and a picture found comes back as a target with the server's unique id, its name, its
// width and its picture (fetched once and kept). Answers reach the main thread during a later frame; a
// failed or slow request is an unknown error whose message says why, an app over its rate is
// ReachedAccessLimit.

#include <map>
#include <memory>
#include <mutex>

#include "platform/ar/cloud_service.h"

namespace engine {
class Engine;
}

namespace ar {

class HttpCloudService final : public CloudService {
 public:
  explicit HttpCloudService(engine::Engine& engine, int timeoutSeconds = 10);
  // Makes it the AR package's cloud service for this engine and returns it.
  static HttpCloudService& Install(engine::Engine& engine, int timeoutSeconds = 10);

  void Resolve(CloudRequest request, std::function<void(CloudRecognizationResult)> done) override;

 private:
  struct Pictures {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const Image>> byId;
  };
  engine::Engine& engine_;
  int timeoutSeconds_;
  std::shared_ptr<Pictures> pictures_ = std::make_shared<Pictures>();
};

}  // namespace ar
