#pragma once
// The service where sparse maps are stored: hosting a built map and downloading a stored one. A phone
// talks to a server; the device simulator keeps the maps in a folder. Answers come back on the main thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/image.h"
#include "platform/engine/math.h"

namespace ar {

// A stored map's content: points in the map's own coordinates.
struct SparseMapPayload {
  std::string id;
  std::string name;
  std::vector<engine::Vector3> points;
};

struct MapHostRequest {
  std::string name;
  std::vector<engine::Vector3> points;
  std::optional<Image> preview;
};

struct MapServiceResult {
  bool success = false;
  // Empty on success.
  std::string error;
  // On success: the hosted map with its new ID, or the downloaded map.
  SparseMapPayload map;
};

using MapServiceCallback = std::function<void(MapServiceResult)>;

class MapService {
 public:
  virtual ~MapService() = default;
  // The callback runs once, on the main thread, on a later frame.
  virtual void Host(MapHostRequest request, MapServiceCallback done) = 0;
  virtual void Download(const std::string& id, MapServiceCallback done) = 0;
  // Once a frame on the main thread, during the device update.
  virtual void Update() {}
};

}  // namespace ar
