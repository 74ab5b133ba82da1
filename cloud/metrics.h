#pragma once
// Request counts and latencies by route and status, written in the Prometheus text format.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace cloud {

class Metrics {
 public:
  // Latency bucket bounds in seconds.
  static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,   0.5,   1.0,  2.5,   5.0};

  void Record(const std::string& route, int status, double seconds);
  // Sets a gauge, such as the number of targets in the index.
  void SetGauge(const std::string& name, double value);
  std::string Text() const;

 private:
  struct Latency {
    std::array<std::uint64_t, kBuckets.size()> buckets{};
    std::uint64_t count = 0;
    double sum = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;
  std::map<std::string, Latency> latencies_;
  std::map<std::string, double> gauges_;
};

}  // namespace cloud
