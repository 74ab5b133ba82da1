#pragma once
// Camera paths through the textured test rooms, drawn by the device simulator with its noise, blur and
// JPEG on and fed frame by frame to motion tracking; what it found beside the truth. Shared by the
// motion tracking tests and benchmarks.

#include <Eigen/Core>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/textured_room.h"
#include "platform/vision/features.h"
#include "platform/vision/trajectory_alignment.h"
#include "platform/vision/visual_odometry.h"

namespace armod::testing {

inline ar::sim::RoomScene LoadRoom(const std::string& name) {
  const std::string path = std::string(ARMOD_TEST_DATA_DIR) + "/rooms/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ar::sim::ReadRoomScene(text, std::string(ARMOD_TEST_DATA_DIR) + "/rooms");
}

struct SequenceOptions {
  int width = 640;
  int height = 480;
  std::function<void(const vision::VisualOdometry&)> afterEachFrame;
  const std::vector<std::uint8_t>* mapIn = nullptr;  // loaded before the first frame
  bool saveMap = false;                              // into SequenceRun::savedMap after the last
};

struct SequenceRun {
  std::vector<vision::OdometryFrame> frames;
  std::vector<Eigen::Vector3d> truth;  // every frame's true camera position
  std::vector<Eigen::Quaterniond> truthRotation;
  std::vector<double> milliseconds;  // Track's time a frame
  std::int64_t startFrame = -1;
  int keyframes = 0;
  int points = 0;
  std::vector<std::uint8_t> savedMap;

  // The frames from the map's start on, and those of them tracking.
  int FramesAfterStart() const {
    return startFrame < 0 ? 0 : static_cast<int>(frames.size()) - static_cast<int>(startFrame);
  }
  int TrackedAfterStart() const {
    int n = 0;
    for (const vision::OdometryFrame& f : frames)
      n += f.frame >= startFrame && f.status == vision::OdometryStatus::Tracking;
    return n;
  }
  // The tracked frames' positions in the map's own frame (+Y up, as the truth) aligned to the truth by a
  // similarity, from `fromFrame` on.
  vision::AlignedError Error(std::int64_t fromFrame = 0) const {
    std::vector<Eigen::Vector3d> estimate, matching;
    for (const vision::OdometryFrame& f : frames) {
      if (f.frame < fromFrame || !f.cameraToMap || f.status == vision::OdometryStatus::NotTracking) continue;
      estimate.push_back(vision::ToYUp(*f.cameraToMap).position);
      matching.push_back(truth[static_cast<std::size_t>(f.frame)]);
    }
    return vision::AlignSimilarity(estimate, matching);
  }
};

// Runs tracking over the room's camera drawn along `path`, one Track a frame. `settings.waitForMapping`
// makes the run the same every time.
inline SequenceRun RunSequence(const ar::sim::RoomScene& scene, const std::vector<ar::sim::PathPoint>& path,
                               vision::OdometrySettings settings, const SequenceOptions& options = {}) {
  const int width = options.width;
  const int height = options.height;
  const std::vector<ar::Pose> poses = ar::sim::SamplePath(path, scene.framesPerSecond);
  ar::sim::DeviceSimulator camera;
  camera.SetRoom(std::make_shared<const ar::sim::TexturedRoom>(scene.room));
  camera.SetImageSize(width, height);
  camera.SetCameraFieldOfView(scene.fieldOfView);
  ar::sim::CameraEffects effects;
  effects.noise = scene.noise;
  effects.blur = scene.blur;
  effects.jpegQuality = scene.jpegQuality;
  camera.SetCameraEffects(effects);
  camera.SetCameraPath(poses);
  const double focal = height * 0.5 / std::tan(scene.fieldOfView * M_PI / 360.0);
  vision::VisualOdometry odometry({focal, focal, (width - 1) * 0.5, (height - 1) * 0.5}, settings);
  if (options.mapIn) odometry.LoadMap(*options.mapIn);
  SequenceRun run;
  ar::Image picture;
  for (std::size_t i = 0; i < poses.size(); ++i) {
    camera.BeginFrame(static_cast<std::int64_t>(i), ar::ViewInfo{scene.fieldOfView, 4.0f / 3.0f});
    camera.DrawCameraImage(picture);
    const cv::Mat grey = vision::GreyFromRgb(picture.Buffer().data(), picture.Width(), picture.Height());
    const auto start = std::chrono::steady_clock::now();
    run.frames.push_back(odometry.Track(grey, static_cast<double>(i) / scene.framesPerSecond));
    run.milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (options.afterEachFrame) options.afterEachFrame(odometry);
    const ar::Pose truth = camera.CameraPose();
    run.truth.emplace_back(truth.position.x, truth.position.y, truth.position.z);
    run.truthRotation.emplace_back(truth.rotation.w, truth.rotation.x, truth.rotation.y, truth.rotation.z);
  }
  odometry.WaitForMapping();
  if (options.saveMap) run.savedMap = odometry.SaveMap();
  run.startFrame = odometry.StartFrame();
  run.keyframes = odometry.KeyframeCount();
  run.points = odometry.PointCount();
  return run;
}

}  // namespace armod::testing
