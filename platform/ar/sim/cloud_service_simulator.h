#pragma once
// The simulated cloud recognition service: a library of pictures with unique ids; a request is answered a
// set number of frames later with the library picture the camera had in view, or with a status a test
// injected.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/cloud_service.h"

namespace engine {
class Engine;
}

namespace ar::sim {

class DeviceSimulator;

class CloudServiceSimulator final : public CloudService {
 public:
  CloudServiceSimulator(engine::Engine& engine, DeviceSimulator& device) : engine_(engine), device_(device) {}
  // Makes a simulated cloud service the AR package's cloud service for this engine and returns it.
  static CloudServiceSimulator& Install(engine::Engine& engine, DeviceSimulator& device);

  // Adds a picture under a new unique id, which it returns. The camera sees it where the device simulator
  // shows or places the picture of that name.
  std::string AddPicture(const std::string& name, Image picture, float scale = 0.1f);
  void AddTarget(std::shared_ptr<const Target> target);
  const std::vector<std::shared_ptr<const Target>>& Library() const { return library_; }

  // Frames from a request to its answer; at least 1, 2 by default.
  void SetLatencyFrames(int frames) { latency_ = frames < 1 ? 1 : frames; }
  int LatencyFrames() const { return latency_; }
  // The next answer carries this status and message and no target, whatever is in view.
  void InjectStatus(CloudStatus status, std::optional<std::string> message = std::nullopt);

  int RequestCount() const { return requests_; }
  std::size_t PendingRequests() const { return pending_.size(); }

  void Resolve(CloudRequest request, std::function<void(CloudRecognizationResult)> done) override;
  void Update() override;

 private:
  struct Injected {
    CloudStatus status;
    std::optional<std::string> message;
  };
  struct Pending {
    std::int64_t dueFrame;
    CloudRecognizationResult result;
    std::function<void(CloudRecognizationResult)> done;
  };

  engine::Engine& engine_;
  DeviceSimulator& device_;
  std::vector<std::shared_ptr<const Target>> library_;
  std::deque<Injected> injected_;
  std::deque<Pending> pending_;
  int latency_ = 2;
  int requests_ = 0;
};

}  // namespace ar::sim
