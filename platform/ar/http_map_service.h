#pragma once
// The map service on a server (docs/CLOUD_API.md): a hosted map is stored as a versioned payload (the
// map's points) with a JPEG preview, and downloaded by its ID. Requests run on the engine's workers; answers
// reach the main thread during a later frame. A failure's error says why, never with a credential.

#include "platform/ar/cloud_service_config.h"
#include "platform/ar/map_service.h"

namespace engine {
class Engine;
}

namespace ar {

class HttpMapService final : public MapService {
 public:
  // The payload's format: the stored map record's JSON with this version.
  static constexpr int kPayloadVersion = 1;

  // Throws std::invalid_argument for an address that is not http(s)://.
  HttpMapService(engine::Engine& engine, CloudServiceConfig config, int timeoutSeconds = 10);
  // Makes it the AR package's map service for this engine and returns it.
  static HttpMapService& Install(engine::Engine& engine, CloudServiceConfig config, int timeoutSeconds = 10);

  void Host(MapHostRequest request, MapServiceCallback done) override;
  void Download(const std::string& id, MapServiceCallback done) override;

 private:
  engine::Engine& engine_;
  CloudServiceConfig config_;
  int timeoutSeconds_;
};

}  // namespace ar
