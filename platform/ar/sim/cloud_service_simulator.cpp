/*
 * Stands in for the cloud recognition service by matching a library of targets against what the
 * simulated device shows. A request is answered at once but queued with a due frame, and Update
 * delivers it when that frame comes. Injected statuses go ahead of the library.
 */
#include "platform/ar/sim/cloud_service_simulator.h"

#include "platform/ar/ar_system.h"
#include "platform/ar/map_system.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/engine.h"

namespace ar::sim {

CloudServiceSimulator& CloudServiceSimulator::Install(engine::Engine& engine, DeviceSimulator& device) {
  auto service = std::make_unique<CloudServiceSimulator>(engine, device);
  // Taken before the move below, which leaves the local pointer null.
  CloudServiceSimulator& ref = *service;
  MappingSystem::Of(engine).SetCloudService(std::move(service));
  return ref;
}

std::string CloudServiceSimulator::AddPicture(const std::string& name, Image picture, float scale) {
  auto target = std::make_shared<const Target>(Target::NewUniqueId(), name, std::move(picture), scale);
  library_.push_back(target);
  return target->UniqueId();
}

void CloudServiceSimulator::AddTarget(std::shared_ptr<const Target> target) {
  if (target) library_.push_back(std::move(target));
}

void CloudServiceSimulator::InjectStatus(CloudStatus status, std::optional<std::string> message) {
  injected_.push_back({status, std::move(message)});
}

void CloudServiceSimulator::Resolve(CloudRequest, std::function<void(CloudRecognizationResult)> done) {
  ++requests_;
  CloudRecognizationResult result;
  // Each injected status answers one request, in the order injected, and the library is not
  // consulted for it.
  if (!injected_.empty()) {
    result.status = injected_.front().status;
    result.errorMessage = injected_.front().message;
    injected_.pop_front();
  } else {
    // What the camera shows is decided now: the frame of the request, not the frame of the answer.
    result.status = CloudStatus::TargetNotFound;
    // With several targets in view, the one added first wins.
    for (const auto& picture : library_) {
      if (device_.PictureInView(picture->Name(), picture->Scale())) {
        result.status = CloudStatus::FoundTarget;
        result.target = picture->Copy();
        break;
      }
    }
  }
  pending_.push_back({ArSystem::Of(engine_).FrameIndex() + latency_, std::move(result), std::move(done)});
}

void CloudServiceSimulator::Update() {
  const std::int64_t now = ArSystem::Of(engine_).FrameIndex();
  // Due answers leave the queue before any callback runs, so a callback may call Resolve again;
  // its new answer waits for a later Update.
  std::deque<Pending> due;
  while (!pending_.empty() && pending_.front().dueFrame <= now) {
    due.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
  for (Pending& p : due) engine_.Protected([&] { p.done(std::move(p.result)); });
}

}  // namespace ar::sim
