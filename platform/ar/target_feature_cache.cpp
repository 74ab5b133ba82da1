/*
 * Prepares target pictures on worker threads and keeps a shared future for each, keyed by the
 * target's address. Get and IsReady call Prefetch first, so either may be the first to ask for a
 * picture. Get blocks until the work has ended, whereas IsReady polls. The mutex guards the map of
 * entries.
 */
#include "platform/ar/target_feature_cache.h"

#include <chrono>
#include <opencv2/core.hpp>

namespace ar {

void TargetFeatureCache::Prune() {
  // A new target can be allocated at the address of one that is gone. Dropping expired entries
  // before each lookup in Prefetch keeps it from being given the old target's picture.
  std::erase_if(entries_, [](const auto& entry) { return entry.second.target.expired(); });
}

void TargetFeatureCache::Prefetch(const std::shared_ptr<const Target>& target) {
  if (!target || target->Disposed() || target->Picture().Empty()) return;
  std::lock_guard lock(mutex_);
  Prune();
  auto it = entries_.find(target.get());
  if (it != entries_.end()) return;
  std::shared_ptr<const vision::Features> stored = target->Features();
  // On the engine's workers, grey copy and all: the job holds the target's pixels, which never change and
  // stay while it runs, also when the target is disposed. A pruned or dropped entry never waits for its job.
  entries_[target.get()] = {target,
                            engine_.Workers()
                                .Submit([rgb = target->SharedPicture(), stored] {
                                  const cv::Mat grey =
                                      vision::GreyFromRgb(rgb->Buffer().data(), rgb->Width(), rgb->Height());
                                  return vision::MakePicture(
                                      grey, stored ? std::optional<vision::Features>(*stored) : std::nullopt);
                                })
                                .share()};
}

std::shared_ptr<const vision::Picture> TargetFeatureCache::Get(const std::shared_ptr<const Target>& target) {
  if (!target || target->Disposed() || target->Picture().Empty()) return nullptr;
  Prefetch(target);
  std::shared_future<std::shared_ptr<const vision::Picture>> picture;
  {
    std::lock_guard lock(mutex_);
    // The future is copied under the lock and waited for outside it, so a long preparation does
    // not hold up other users of the cache.
    picture = entries_.at(target.get()).picture;
  }
  try {
    // Rethrows what the job threw. The shared future keeps the exception, so each later call warns
    // again and returns null.
    return picture.get();
  } catch (const std::exception& e) {
    engine_.GetLog().Warning("target '" + target->Name() + "' cannot be recognised: " + e.what());
    return nullptr;
  }
}

bool TargetFeatureCache::IsReady(const std::shared_ptr<const Target>& target) {
  if (!target || target->Disposed() || target->Picture().Empty()) return true;
  Prefetch(target);
  std::lock_guard lock(mutex_);
  return entries_.at(target.get()).picture.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void TargetFeatureCache::OnShutdown() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace ar
