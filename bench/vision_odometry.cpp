// Motion tracking on the textured test rooms' camera paths (640x480, the simulator's noise, blur and JPEG
// on), mapping on its own thread as in use: the time Track takes a frame on one core (OpenCV's own threads
// off), and beside it the path's error after a similarity alignment as a share of its length, the share
// of frames tracked after the map started and the frame it started at, each with the goal it is held to.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <opencv2/core/utility.hpp>
#include <string>
#include <vector>

#include "tests/platform/vision/room_sequence.h"

namespace {

void Run(benchmark::State& state, const std::string& roomFile) {
  cv::setNumThreads(0);
  const ar::sim::RoomScene room = armod::testing::LoadRoom(roomFile);
  std::vector<double> milliseconds;
  double errorShare = 0, trackedShare = 0, start = 0, keyframes = 0;
  int runs = 0;
  for (auto _ : state) {
    vision::OdometrySettings settings;
    const armod::testing::SequenceRun run = armod::testing::RunSequence(room, room.path, settings);
    milliseconds.insert(milliseconds.end(), run.milliseconds.begin(), run.milliseconds.end());
    const vision::AlignedError error = run.Error();
    errorShare += error.pathLength > 0 ? error.rmse / error.pathLength : 1;
    trackedShare += run.FramesAfterStart() > 0
                        ? static_cast<double>(run.TrackedAfterStart()) / run.FramesAfterStart()
                        : 0;
    start += static_cast<double>(run.startFrame);
    keyframes += run.keyframes;
    ++runs;
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  const auto at = [&](double share) {
    return milliseconds.empty() ? 0.0
                                : milliseconds[static_cast<std::size_t>(share * (milliseconds.size() - 1))];
  };
  state.counters["median_ms"] = at(0.5);
  state.counters["p90_ms"] = at(0.9);
  state.counters["goal_median_ms"] = 8;
  state.counters["rmse_pct_of_path"] = 100 * errorShare / runs;
  state.counters["goal_rmse_pct"] = 1;
  state.counters["tracked_pct"] = 100 * trackedShare / runs;
  state.counters["goal_tracked_pct"] = 95;
  state.counters["start_frame"] = start / runs;
  state.counters["goal_start_frame"] = 30;
  state.counters["keyframes"] = keyframes / runs;
}

void BM_OdometryLivingRoom(benchmark::State& state) {
  Run(state, "living_room.json");
}
void BM_OdometryWorkshop(benchmark::State& state) {
  Run(state, "workshop.json");
}

}  // namespace

BENCHMARK(BM_OdometryLivingRoom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OdometryWorkshop)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
