#pragma once
// The simulated map service: stored maps (ID, name, points, preview picture) kept in a folder, hosting and
// downloading answered a set number of frames after the request, and failures injected by tests.

#include <cstdint>
#include <deque>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/image.h"
#include "platform/ar/map_service.h"

namespace engine {
class Engine;
}

namespace ar::sim {

class MapServiceSimulator final : public MapService {
 public:
  static constexpr const char* kDefaultFolderName = "MapServiceSimulator";

  explicit MapServiceSimulator(engine::Engine& engine) : engine_(engine) {}
  // Makes a simulated map service the AR package's map service for this engine and returns it.
  static MapServiceSimulator& Install(engine::Engine& engine);

  // Where the stored maps live; by default the app data folder followed by "/MapServiceSimulator".
  void SetFolder(std::string folder) { folder_ = std::move(folder); }
  std::string Folder() const;
  // Frames from a request to its answer; at least 1, 2 by default.
  void SetLatencyFrames(int frames) { latency_ = frames < 1 ? 1 : frames; }
  int LatencyFrames() const { return latency_; }
  // The next host or download request fails with this error text.
  void FailNextHost(std::string error) { hostFailures_.push_back(std::move(error)); }
  void FailNextDownload(std::string error) { downloadFailures_.push_back(std::move(error)); }

  // Stores a map at once, as if hosted earlier, and returns its new ID.
  std::string AddMap(const std::string& name, const std::vector<engine::Vector3>& points,
                     const std::optional<Image>& preview = std::nullopt);
  void RemoveMap(const std::string& id);
  // IDs of the stored maps, sorted.
  std::vector<std::string> StoredMapIds() const;
  std::optional<SparseMapPayload> StoredMap(const std::string& id) const;
  std::optional<Image> Preview(const std::string& id) const;

  int HostRequests() const { return hostRequests_; }
  int DownloadRequests() const { return downloadRequests_; }
  std::size_t PendingRequests() const { return pending_.size(); }

  void Host(MapHostRequest request, MapServiceCallback done) override;
  void Download(const std::string& id, MapServiceCallback done) override;
  void Update() override;

 private:
  struct Pending {
    std::int64_t dueFrame;
    bool host;
    MapHostRequest request;
    std::string id;
    std::optional<std::string> failure;
    MapServiceCallback done;
    // A hosted map's preview as a PNG file, encoded on the engine's workers from the request on.
    std::shared_future<std::vector<std::uint8_t>> previewFile;
  };
  MapServiceResult RunHost(const MapHostRequest& request, const std::vector<std::uint8_t>* previewFile) const;
  // Stores a map with its preview, encoded here unless given as a PNG file.
  std::string Store(const MapHostRequest& request, const std::vector<std::uint8_t>* previewFile) const;
  MapServiceResult RunDownload(const std::string& id) const;
  std::string MapFolder(const std::string& id) const;
  std::int64_t Now() const;

  engine::Engine& engine_;
  std::optional<std::string> folder_;
  int latency_ = 2;
  std::deque<std::string> hostFailures_;
  std::deque<std::string> downloadFailures_;
  std::deque<Pending> pending_;
  int hostRequests_ = 0;
  int downloadRequests_ = 0;
};

}  // namespace ar::sim
