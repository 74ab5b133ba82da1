#pragma once
// Requests a second for each app: a bucket of up to one second's requests, refilled at the app's rate.

#include <map>
#include <mutex>
#include <string>

namespace cloud {

class RateLimiter {
 public:
  // Takes one request of `app` at `now` (seconds on a steady clock); false when it is over its rate. A rate
  // of 0 or less has no limit.
  bool Take(const std::string& app, double requestsPerSecond, double now);

 private:
  struct Bucket {
    double tokens = 0;
    double updated = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

}  // namespace cloud
