/*
 * Refills an app's bucket for the time since its last call, then takes one token or refuses, all
 * under one lock.
 */
#include "cloud/rate_limiter.h"

#include <algorithm>

namespace cloud {

bool RateLimiter::Take(const std::string& app, double requestsPerSecond, double now) {
  if (requestsPerSecond <= 0) return true;
  // At 0.5 requests a second the bucket still holds one whole token.
  const double capacity = std::max(1.0, requestsPerSecond);
  std::lock_guard lock(mutex_);
  auto [found, inserted] = buckets_.try_emplace(app, Bucket{capacity, now});
  Bucket& bucket = found->second;
  if (!inserted) {
    bucket.tokens =
        std::min(capacity, bucket.tokens + std::max(0.0, now - bucket.updated) * requestsPerSecond);
    bucket.updated = now;
  }
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

}  // namespace cloud
