#pragma once
// Motion tracking from a real camera's pictures for a device: the vision library's odometry on a thread of
// its own, handed one picture at a time (a picture offered while it is busy is left out, as a phone drops
// frames), its latest pose, status and horizontal planes read on the main thread, which never waits for it
// except when told to (WaitIdle, as a deterministic run does every frame).

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/ar/ar_types.h"
#include "platform/ar/image.h"
#include "platform/ar/pose.h"
#include "platform/engine/engine_service.h"

namespace vision {
class VisualOdometry;
}

namespace ar {

struct CameraMotion {
  TrackingStatus status = TrackingStatus::NotTracking;
  // The camera's pose in the map's world, +Y up; absent before tracking first started.
  std::optional<Pose> pose;
  // Heights of the horizontal planes found, in the world.
  std::vector<float> planeHeights;
  // The outlines of the horizontal and vertical planes in the world, in the order they were found.
  std::vector<std::vector<engine::Vector3>> planeOutlines;
  int points = 0;
  bool localized = false;
  std::int64_t frames = 0;  // pictures tracked so far
};

class CameraMotionTracking {
 public:
  // `intrinsics` (fx, fy, cx, cy in pixels, centres at whole numbers) or else the vertical field of view;
  // `cameraHeight` gives the map metres once the floor is found (0: none). `sameEveryRun` has tracking wait
  // for its mapping thread after each keyframe, so the same pictures always give the same poses (a run
  // that waits for the engine's threads each frame); otherwise mapping runs beside it, as on a phone.
  CameraMotionTracking(std::optional<std::array<double, 4>> intrinsics, double fieldOfViewDegrees,
                       double cameraHeight = 1.4, bool sameEveryRun = false);
  ~CameraMotionTracking();
  CameraMotionTracking(const CameraMotionTracking&) = delete;
  CameraMotionTracking& operator=(const CameraMotionTracking&) = delete;

  // Hands the picture to the tracking thread; false (and left out) while it is busy with one.
  bool Offer(const Image& picture, double seconds);
  CameraMotion Latest() const;
  // Until the thread is done with what it was handed, or the deadline.
  engine::IdleWait WaitIdle(std::chrono::steady_clock::time_point deadline);

  // The map as a file, and a map to localise in (both wait for the thread first); LoadMap throws
  // vision::MapFileError on a file that is not sound, tracking unchanged.
  std::vector<std::uint8_t> SaveMap();
  void LoadMap(std::span<const std::uint8_t> bytes);

 private:
  void Run();
  void Publish(const cv::Mat& grey, double seconds);

  std::optional<std::array<double, 4>> intrinsics_;
  double fieldOfView_;
  double cameraHeight_;
  bool sameEveryRun_;
  std::unique_ptr<vision::VisualOdometry> odometry_;  // made for the first picture's size
  std::vector<std::uint8_t> pendingMap_;
  cv::Size size_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  cv::Mat next_;
  double nextSeconds_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  CameraMotion latest_;
  std::thread thread_;
};

}  // namespace ar
