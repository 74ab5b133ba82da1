#pragma once
// Camera paths through the textured test rooms, drawn by the device simulator with its noise, blur and
// JPEG on and fed frame by frame to motion tracking; what it found beside the truth. Shared by the
// motion tracking tests and benchmarks.

#include <Eigen/Core>
#include <algorithm>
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
  camera.SetRoomScene(scene);
  camera.SetImageSize(width, height);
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

// A camera 1.4 m over the living room's floor looking down at it, stepping sideways for three seconds.
inline const std::vector<ar::sim::PathPoint> kFloorPath = {{0, {1.2f, 1.4f, 1.0f}, {1.6f, 0.0f, 2.6f}},
                                                           {1.5, {2.0f, 1.4f, 1.1f}, {2.2f, 0.0f, 2.7f}},
                                                           {3, {2.8f, 1.4f, 1.2f}, {2.6f, 0.0f, 2.8f}}};

// The floor as tracking found it along a path, against the truth at the path's last frame.
struct FloorFigures {
  SequenceRun run;
  std::int64_t foundAt = -1;        // the first frame whose world was upright; -1: never
  bool found = false;               // a horizontal plane at the end
  double normalErrorDegrees = 180;  // the floor's normal against the true up, both seen from the camera
  double height = 0;                // the camera's height over the floor found, and the true one
  double trueHeight = 0;
  double area = 0;
};

inline FloorFigures RunFloorPath(const ar::sim::RoomScene& scene, const std::vector<ar::sim::PathPoint>& path,
                                 vision::OdometrySettings settings) {
  FloorFigures out;
  std::int64_t frame = 0;
  std::vector<vision::MapPlane> planes;
  SequenceOptions watching;
  watching.afterEachFrame = [&](const vision::VisualOdometry& odometry) {
    if (out.foundAt < 0 && odometry.World().upright) out.foundAt = frame;
    planes = odometry.Planes();
    ++frame;
  };
  out.run = RunSequence(scene, path, settings, watching);
  // The largest horizontal plane, +Y up as the truth.
  const vision::MapPlane* floor = nullptr;
  for (const vision::MapPlane& p : planes) {
    if (std::abs(p.normal.y()) > 0.9 && (!floor || p.area > floor->area)) floor = &p;
  }
  if (!floor || !out.run.frames.back().cameraToWorld) return out;
  out.found = true;
  const Eigen::Vector3d up(floor->normal.x(), -floor->normal.y(), floor->normal.z());
  const vision::YUpPose last = vision::ToYUp(*out.run.frames.back().cameraToWorld);
  const Eigen::Vector3d seenUp = last.rotation.inverse() * up;
  const Eigen::Vector3d trueUp = out.run.truthRotation.back().inverse() * Eigen::Vector3d::UnitY();
  out.normalErrorDegrees = std::acos(std::min(1.0, seenUp.dot(trueUp))) * 180 / M_PI;
  out.height = up.dot(last.position) - floor->offset;
  out.trueHeight = out.run.truth.back().y();
  out.area = floor->area;
  return out;
}

// A map made along one path and saved, then loaded by a new odometry along another path through the same
// room: how soon it localised, and how far its poses then lay from the truth, the map's frame put in the
// room's by the first path's alignment.
struct LocalisationFigures {
  SequenceRun mapping;
  SequenceRun localising;
  vision::AlignedError mappingError;
  double worstError = 0;  // in the room's units
};

inline LocalisationFigures RunLocalisation(const ar::sim::RoomScene& scene,
                                           const std::vector<ar::sim::PathPoint>& first,
                                           const std::vector<ar::sim::PathPoint>& second,
                                           vision::OdometrySettings settings) {
  LocalisationFigures out;
  SequenceOptions making;
  making.saveMap = true;
  out.mapping = RunSequence(scene, first, settings, making);
  out.mappingError = out.mapping.Error();
  if (out.mapping.savedMap.empty()) return out;
  SequenceOptions loading;
  loading.mapIn = &out.mapping.savedMap;
  out.localising = RunSequence(scene, second, settings, loading);
  const vision::AlignedError& toRoom = out.mappingError;
  for (const vision::OdometryFrame& f : out.localising.frames) {
    if (!f.localized || !f.cameraToMap || f.status == vision::OdometryStatus::NotTracking) continue;
    const Eigen::Vector3d inRoom =
        toRoom.scale * (toRoom.rotation * vision::ToYUp(*f.cameraToMap).position) + toRoom.translation;
    out.worstError =
        std::max(out.worstError, (inRoom - out.localising.truth[static_cast<std::size_t>(f.frame)]).norm());
  }
  return out;
}

// The living room's second path for localisation, started elsewhere than its own.
inline const std::vector<ar::sim::PathPoint> kSecondLivingRoomPath = {
    {0, {2.6f, 1.3f, 1.6f}, {1.8f, 0.5f, 3.5f}}, {2, {1.8f, 1.35f, 1.4f}, {2.0f, 0.4f, 3.4f}}};

}  // namespace armod::testing
