/*
 * Counts answered requests and their durations in memory and renders them as text on demand.
 * Record and SetGauge update the maps and Text reads them, all under one mutex, so a rendering
 * never shows a half-recorded request.
 */
#include "cloud/metrics.h"

#include <sstream>

namespace cloud {

void Metrics::Record(const std::string& route, int status, double seconds) {
  std::lock_guard lock(mutex_);
  ++requests_[{route, status}];
  Latency& latency = latencies_[route];
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    // Buckets are cumulative, as Prometheus expects: there is no break after the first match. A
    // request of 0.03 s raises the seven buckets from 0.05 to 5.0; one of 6 s raises none and
    // shows up just in count and sum.
    if (seconds <= kBuckets[i]) ++latency.buckets[i];
  }
  ++latency.count;
  latency.sum += seconds;
}

void Metrics::SetGauge(const std::string& name, double value) {
  std::lock_guard lock(mutex_);
  gauges_[name] = value;
}

std::string Metrics::Text() const {
  std::lock_guard lock(mutex_);
  std::ostringstream out;
  out << "# HELP armod_requests_total Requests answered, by route and status.\n";
  out << "# TYPE armod_requests_total counter\n";
  for (const auto& [key, count] : requests_) {
    out << "armod_requests_total{route=\"" << key.first << "\",status=\"" << key.second << "\"} " << count
        << "\n";
  }
  out << "# HELP armod_request_seconds Time from a request's routing to its answer, by route.\n";
  out << "# TYPE armod_request_seconds histogram\n";
  for (const auto& [route, latency] : latencies_) {
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      out << "armod_request_seconds_bucket{route=\"" << route << "\",le=\"" << kBuckets[i] << "\"} "
          << latency.buckets[i] << "\n";
    }
    // The +Inf bucket has no array slot, since by definition it equals the count.
    out << "armod_request_seconds_bucket{route=\"" << route << "\",le=\"+Inf\"} " << latency.count << "\n";
    out << "armod_request_seconds_sum{route=\"" << route << "\"} " << latency.sum << "\n";
    out << "armod_request_seconds_count{route=\"" << route << "\"} " << latency.count << "\n";
  }
  for (const auto& [name, value] : gauges_) {
    out << "# TYPE " << name << " gauge\n" << name << " " << value << "\n";
  }
  return out.str();
}

}  // namespace cloud
