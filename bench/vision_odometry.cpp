// Motion tracking on the textured test rooms' camera paths (640x480, the simulator's noise, blur and JPEG
// on), mapping on its own thread as in use: the time Track takes a frame on one core (OpenCV's own threads
// off), and beside it the path's error after a similarity alignment as a share of its length, the share
// of frames tracked after the map started and the frame it started at; a second path localising in the
// first's map (how soon, how far from the truth as a share of the room); the floor (how soon after the
// start, its normal's error, the camera's height over it against the truth). Each with its goal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <opencv2/core/utility.hpp>
#include <string>
#include <vector>

#include "platform/ar/camera_motion_tracking.h"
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

// The living room's own path makes the map; a second path, started elsewhere, loads it.
void BM_OdometryRelocalisation(benchmark::State& state) {
  cv::setNumThreads(0);
  const ar::sim::RoomScene room = armod::testing::LoadRoom("living_room.json");
  double localisedAt = 0, errorShare = 0;
  int runs = 0;
  for (auto _ : state) {
    const armod::testing::LocalisationFigures figures =
        armod::testing::RunLocalisation(room, room.path, armod::testing::kSecondLivingRoomPath, {});
    const auto& run = figures.localising;
    localisedAt +=
        run.startFrame < 0 ? static_cast<double>(run.frames.size()) : static_cast<double>(run.startFrame);
    errorShare += figures.worstError / std::max({room.room.Size().x, room.room.Size().y, room.room.Size().z});
    ++runs;
  }
  state.counters["localised_frame"] = localisedAt / runs;
  state.counters["goal_localised_frame"] = 30;
  state.counters["worst_error_pct_of_room"] = 100 * errorShare / runs;
  state.counters["goal_error_pct_of_room"] = 2;
}

// The floor path, 1.4 m the camera height given.
void BM_OdometryFloor(benchmark::State& state) {
  cv::setNumThreads(0);
  const ar::sim::RoomScene room = armod::testing::LoadRoom("living_room.json");
  double after = 0, normalError = 0, heightError = 0;
  int runs = 0;
  for (auto _ : state) {
    const armod::testing::FloorFigures floor =
        armod::testing::RunFloorPath(room, armod::testing::kFloorPath, {});
    if (!floor.found || floor.foundAt < 0) {
      state.SkipWithError("no floor");
      return;
    }
    after += static_cast<double>(floor.foundAt - floor.run.startFrame);
    normalError += floor.normalErrorDegrees;
    heightError += std::abs(floor.height - floor.trueHeight) / 1.4;
    ++runs;
  }
  state.counters["floor_frames_after_start"] = after / runs;
  state.counters["goal_floor_frames"] = 60;
  state.counters["normal_error_deg"] = normalError / runs;
  state.counters["goal_normal_deg"] = 3;
  state.counters["height_error_pct"] = 100 * heightError / runs;
  state.counters["goal_height_pct"] = 2;
}

// What a device's frame does on the engine's main thread with a real camera: hand the picture to the
// tracking thread and read its latest (the tracking itself is waited for outside the timing).
void BM_CameraMotionMainThread(benchmark::State& state) {
  const ar::sim::RoomScene room = armod::testing::LoadRoom("living_room.json");
  const std::vector<ar::Pose> poses = ar::sim::SamplePath(room.path, room.framesPerSecond);
  ar::sim::DeviceSimulator camera;
  camera.SetRoom(std::make_shared<const ar::sim::TexturedRoom>(room.room));
  camera.SetCameraPath(poses);
  std::vector<ar::Image> pictures(poses.size());
  for (std::size_t i = 0; i < poses.size(); ++i) {
    camera.BeginFrame(static_cast<std::int64_t>(i), ar::ViewInfo{60, 4.0f / 3.0f});
    camera.DrawCameraImage(pictures[i]);
  }
  std::vector<double> milliseconds;
  for (auto _ : state) {
    ar::CameraMotionTracking tracking(std::nullopt, room.fieldOfView, 1.4);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      tracking.Offer(pictures[i], static_cast<double>(i) / room.framesPerSecond);
      benchmark::DoNotOptimize(tracking.Latest());
      milliseconds.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      tracking.WaitIdle(std::chrono::steady_clock::time_point::max());
    }
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["main_thread_median_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["main_thread_max_ms"] = milliseconds.back();
  state.counters["goal_main_thread_ms"] = 4;
}

}  // namespace

BENCHMARK(BM_CameraMotionMainThread)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OdometryRelocalisation)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OdometryFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OdometryLivingRoom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OdometryWorkshop)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
