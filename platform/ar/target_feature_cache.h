#pragma once
// Target pictures prepared for recognition (features, working copy, points to follow), once per picture
// and on the engine's worker threads. An image target asks for its picture as soon as it loaded; its
// tracker takes the result once the work has finished, and looks for the picture from then on.

#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ar/target.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"
#include "platform/vision/picture.h"

namespace ar {

class TargetFeatureCache final : public engine::EngineService {
 public:
  explicit TargetFeatureCache(engine::Engine& engine) : engine_(engine) {}
  static TargetFeatureCache& Of(engine::Engine& engine) { return engine.Service<TargetFeatureCache>(); }

  // Starts preparing the target's picture unless that is under way or done.
  void Prefetch(const std::shared_ptr<const Target>& target);
  // The prepared picture; null for a disposed or empty one, or one that could not be prepared (logged).
  std::shared_ptr<const vision::Picture> Get(const std::shared_ptr<const Target>& target);
  // Prefetches the target's picture and says whether Get has it without waiting (also when it would
  // give null).
  bool IsReady(const std::shared_ptr<const Target>& target);

  void OnShutdown() override;

 private:
  struct Entry {
    std::weak_ptr<const Target> target;
    std::shared_future<std::shared_ptr<const vision::Picture>> picture;
  };
  void Prune();

  engine::Engine& engine_;
  std::mutex mutex_;
  std::map<const Target*, Entry> entries_;
};

}  // namespace ar
