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
  const std::vector<ar::sim::PathPoint> second = {{0, {2.6f, 1.3f, 1.6f}, {1.8f, 0.5f, 3.5f}},
                                                  {2, {1.8f, 1.35f, 1.4f}, {2.0f, 0.4f, 3.4f}}};
  double localisedAt = 0, errorShare = 0;
  int runs = 0;
  for (auto _ : state) {
    armod::testing::SequenceOptions making;
    making.saveMap = true;
    const auto mapping = armod::testing::RunSequence(room, room.path, {}, making);
    const vision::AlignedError toRoom = mapping.Error();
    armod::testing::SequenceOptions loading;
    loading.mapIn = &mapping.savedMap;
    const auto run = armod::testing::RunSequence(room, second, {}, loading);
    double worst = 0;
    for (const vision::OdometryFrame& f : run.frames) {
      if (!f.localized || !f.cameraToMap || f.status == vision::OdometryStatus::NotTracking) continue;
      const Eigen::Vector3d inRoom =
          toRoom.scale * (toRoom.rotation * vision::ToYUp(*f.cameraToMap).position) + toRoom.translation;
      worst = std::max(worst, (inRoom - run.truth[static_cast<std::size_t>(f.frame)]).norm());
    }
    localisedAt +=
        run.startFrame < 0 ? static_cast<double>(run.frames.size()) : static_cast<double>(run.startFrame);
    errorShare += worst / std::max({room.room.Size().x, room.room.Size().y, room.room.Size().z});
    ++runs;
  }
  state.counters["localised_frame"] = localisedAt / runs;
  state.counters["goal_localised_frame"] = 30;
  state.counters["worst_error_pct_of_room"] = 100 * errorShare / runs;
  state.counters["goal_error_pct_of_room"] = 2;
}

// A path looking down at the floor from 1.4 m, the camera height given.
void BM_OdometryFloor(benchmark::State& state) {
  cv::setNumThreads(0);
  const ar::sim::RoomScene room = armod::testing::LoadRoom("living_room.json");
  const std::vector<ar::sim::PathPoint> path = {{0, {1.2f, 1.4f, 1.0f}, {1.6f, 0.0f, 2.6f}},
                                                {1.5, {2.0f, 1.4f, 1.1f}, {2.2f, 0.0f, 2.7f}},
                                                {3, {2.8f, 1.4f, 1.2f}, {2.6f, 0.0f, 2.8f}}};
  double after = 0, normalError = 0, heightError = 0;
  int runs = 0;
  for (auto _ : state) {
    std::int64_t frame = 0, foundAt = -1;
    std::vector<vision::MapPlane> planes;
    armod::testing::SequenceOptions watching;
    watching.afterEachFrame = [&](const vision::VisualOdometry& odometry) {
      if (foundAt < 0 && odometry.World().upright) foundAt = frame;
      planes = odometry.Planes();
      ++frame;
    };
    const auto run = armod::testing::RunSequence(room, path, {}, watching);
    const vision::MapPlane* floor = nullptr;
    for (const vision::MapPlane& p : planes) {
      if (std::abs(p.normal.y()) > 0.9 && (!floor || p.area > floor->area)) floor = &p;
    }
    if (!floor || foundAt < 0 || !run.frames.back().cameraToWorld) {
      state.SkipWithError("no floor");
      return;
    }
    const Eigen::Vector3d up(floor->normal.x(), -floor->normal.y(), floor->normal.z());
    const vision::YUpPose last = vision::ToYUp(*run.frames.back().cameraToWorld);
    const Eigen::Vector3d seenUp = last.rotation.inverse() * up;
    const Eigen::Vector3d trueUp = run.truthRotation.back().inverse() * Eigen::Vector3d::UnitY();
    after += static_cast<double>(foundAt - run.startFrame);
    normalError += std::acos(std::min(1.0, seenUp.dot(trueUp))) * 180 / M_PI;
    heightError += std::abs(up.dot(last.position) - floor->offset - run.truth.back().y()) / 1.4;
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
