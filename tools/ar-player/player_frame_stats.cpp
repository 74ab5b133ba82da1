/*
 * Turns each frame's measured cost into a JSON line and keeps enough of it for a closing summary.
 * Record counts the frames and gathers the times that P99Ms later ranks, and Finish prints the
 * totals once, then flushes the stream.
 */
#include "tools/ar-player/player_frame_stats.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/engine/float_text.h"
#include "tools/ar-player/scene_query.h"

namespace armod {

double FrameStats::ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

namespace {
// Milliseconds to the microsecond, which is all a frame's clock tells apart.
std::string Ms(double ms) {
  return engine::FloatToText(static_cast<float>(std::round(ms * 1000.0) / 1000.0));
}
}  // namespace

void FrameStats::Record(const FrameCost& cost) {
  ++frames_;
  std::string line = "{\"frame\":" + std::to_string(cost.frame) + ",\"line\":" + std::to_string(cost.line) +
                     ",\"main_cpu_ms\":" + Ms(cost.mainCpuMs) + ",\"wall_ms\":" + Ms(cost.wallMs) +
                     ",\"scene\":" + JsonQuoted(cost.scene);
  if (cost.sceneBuild) {
    line += ",\"scene_build\":true";
  } else {
    costs_.push_back(cost.mainCpuMs);
    // A worstFrame_ of 0 means none is held yet, so the first counted frame is taken even at 0 ms;
    // this needs frames numbered from 1.
    if (worstFrame_ == 0 || cost.mainCpuMs > worstMs_) {
      worstMs_ = cost.mainCpuMs;
      worstFrame_ = cost.frame;
    }
  }
  out_ << line << "}\n";
}

double FrameStats::P99Ms() const {
  if (costs_.empty()) return 0;
  // nth_element reorders its input, so it works on a copy.
  std::vector<double> sorted = costs_;
  // Nearest rank as an index from 0: 150 times give ceil(148.5) - 1 = 148.
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size()))) - 1;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
  return sorted[rank];
}

void FrameStats::Finish() {
  if (finished_) return;
  finished_ = true;
  out_ << "{\"summary\":true,\"frames\":" << frames_ << ",\"worst_main_cpu_ms\":" << Ms(worstMs_)
       << ",\"worst_frame\":" << worstFrame_ << ",\"p99_main_cpu_ms\":" << Ms(P99Ms()) << "}\n";
  out_.flush();
}

}  // namespace armod
