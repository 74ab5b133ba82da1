#pragma once
// What each frame of a player run cost the main thread, one JSON line a frame and a summary at the end:
// the measure of a stalled frame as a user feels it.
//
//   {"frame":12,"line":4,"main_cpu_ms":1.25,"wall_ms":1.4,"scene":"Main"}
//   {"summary":true,"frames":40,"worst_main_cpu_ms":3.1,"worst_frame":12,"p99_main_cpu_ms":2.9}
//
// Frames that build a scene carry "scene_build":true and are left out of the summary's worst and p99.

#include <ostream>
#include <string>
#include <vector>

namespace armod {

struct FrameCost {
  int frame = 0;
  // The script line the frame ran for (0 before the first).
  int line = 0;
  double mainCpuMs = 0;
  double wallMs = 0;
  std::string scene;
  bool sceneBuild = false;
};

class FrameStats {
 public:
  explicit FrameStats(std::ostream& out) : out_(out) {}

  // The CPU time the calling thread has used, by its own clock, in milliseconds.
  static double ThreadCpuMs();

  void Record(const FrameCost& cost);
  // Writes the summary line; once.
  void Finish();

  int Frames() const { return frames_; }
  // Over the frames that built no scene: the worst main-thread time and its frame (0 when none).
  double WorstMs() const { return worstMs_; }
  int WorstFrame() const { return worstFrame_; }
  // The 99th percentile (nearest rank) of the same frames' main-thread times.
  double P99Ms() const;

 private:
  std::ostream& out_;
  int frames_ = 0;
  double worstMs_ = 0;
  int worstFrame_ = 0;
  std::vector<double> costs_;
  bool finished_ = false;
};

}  // namespace armod
