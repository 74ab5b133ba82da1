/*
 * Runs visual odometry on a worker thread, one greyscale picture at a time. Offer stores a picture
 * and sets busy_, Run tracks it and clears busy_, and Publish replaces latest_, which Latest
 * copies out. While busy_ is set, next_ and odometry_ belong to the worker, so new pictures are
 * refused, and saving or loading a map waits first. mutex_ guards the handover but is released
 * during tracking.
 */
#include "platform/ar/camera_motion_tracking.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "platform/vision/odometry_map_file.h"
#include "platform/vision/visual_odometry.h"

namespace ar {

namespace {

TrackingStatus StatusOf(vision::OdometryStatus status) {
  switch (status) {
    case vision::OdometryStatus::Tracking:
      return TrackingStatus::Tracking;
    case vision::OdometryStatus::Limited:
      return TrackingStatus::Limited;
    case vision::OdometryStatus::NotTracking:
      break;
  }
  return TrackingStatus::NotTracking;
}

}  // namespace

CameraMotionTracking::CameraMotionTracking(std::optional<std::array<double, 4>> intrinsics,
                                           double fieldOfViewDegrees, double cameraHeight, bool sameEveryRun)
    : intrinsics_(intrinsics),
      fieldOfView_(fieldOfViewDegrees),
      cameraHeight_(cameraHeight),
      sameEveryRun_(sameEveryRun) {
  thread_ = std::thread([this] { Run(); });
}

CameraMotionTracking::~CameraMotionTracking() {
  {
    // Set under the lock, so Run cannot miss it between testing its condition and going to sleep.
    // A picture already being tracked is finished before the join returns.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool CameraMotionTracking::Offer(const Image& picture, double seconds) {
  if (picture.Empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (busy_) return false;
  // Borrows the caller's bytes without copying; cv::Mat takes a non-const pointer, but cvtColor
  // only reads them. The grey copy is complete before Offer returns.
  const cv::Mat rgb(picture.Height(), picture.Width(), CV_8UC3,
                    const_cast<std::uint8_t*>(picture.Buffer().data()));
  cv::cvtColor(rgb, next_, cv::COLOR_RGB2GRAY);
  nextSeconds_ = seconds;
  busy_ = true;
  wake_.notify_one();
  return true;
}

CameraMotion CameraMotionTracking::Latest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return latest_;
}

engine::IdleWait CameraMotionTracking::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!busy_) return engine::IdleWait::AlreadyIdle;
  return idle_.wait_until(lock, deadline, [this] { return !busy_; }) ? engine::IdleWait::Waited
                                                                     : engine::IdleWait::TimedOut;
}

std::vector<std::uint8_t> CameraMotionTracking::SaveMap() {
  WaitIdle(std::chrono::steady_clock::time_point::max());
  std::lock_guard<std::mutex> lock(mutex_);
  return odometry_ ? odometry_->SaveMap() : std::vector<std::uint8_t>{};
}

void CameraMotionTracking::LoadMap(std::span<const std::uint8_t> bytes) {
  WaitIdle(std::chrono::steady_clock::time_point::max());
  std::lock_guard<std::mutex> lock(mutex_);
  if (odometry_) {
    odometry_->LoadMap(bytes);
    return;
  }
  // Checked now, loaded with the first picture, when the camera's size is known.
  vision::OdometryMap check;
  vision::MapWorld world;
  vision::ReadMapFile(bytes, check, world);
  // Reached only if ReadMapFile did not throw, so a bad file leaves an earlier pending map in
  // place, while a good one replaces it.
  pendingMap_.assign(bytes.begin(), bytes.end());
}

void CameraMotionTracking::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || busy_; });
    if (stop_) return;
    const cv::Mat grey = next_;
    const double seconds = nextSeconds_;
    if (!odometry_) {
      size_ = grey.size();
      vision::Intrinsics k;
      if (intrinsics_) {
        k = {(*intrinsics_)[0], (*intrinsics_)[1], (*intrinsics_)[2], (*intrinsics_)[3]};
      } else {
        // Half the height over the tangent of half the angle; dividing by 360 halves the degrees
        // while converting them. For 480 rows and 60 degrees this is 240 / tan(30 degrees), about
        // 415.7 pixels. With pixel centres at whole numbers, the middle of 640 columns is 319.5.
        const double focal = grey.rows * 0.5 / std::tan(fieldOfView_ * M_PI / 360.0);
        k = {focal, focal, (grey.cols - 1) * 0.5, (grey.rows - 1) * 0.5};
      }
      vision::OdometrySettings settings;
      settings.cameraHeight = cameraHeight_;
      settings.waitForMapping = sameEveryRun_;
      odometry_ = std::make_unique<vision::VisualOdometry>(k, settings);
      if (!pendingMap_.empty()) {
        try {
          odometry_->LoadMap(pendingMap_);
        } catch (const vision::MapFileError&) {
          // Checked when it was given.
        }
        pendingMap_.clear();
      }
    }
    // The odometry is used by this thread alone while busy; SaveMap and LoadMap wait for it to be idle.
    lock.unlock();
    // A picture of another size than the first gives no result, yet busy_ is still cleared below,
    // so waiting callers wake and the next picture is accepted.
    if (grey.size() == size_) Publish(grey, seconds);
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

// Call without holding mutex_: it is locked here at the end and is not recursive.
void CameraMotionTracking::Publish(const cv::Mat& grey, double seconds) {
  const vision::OdometryFrame& frame = odometry_->Track(grey, seconds);
  CameraMotion motion;
  motion.status = StatusOf(frame.status);
  if (frame.cameraToWorld) {
    const vision::YUpPose p = vision::ToYUp(*frame.cameraToWorld);
    motion.pose =
        Pose{engine::Vector3(static_cast<float>(p.position.x()), static_cast<float>(p.position.y()),
                             static_cast<float>(p.position.z())),
             engine::Quaternion(static_cast<float>(p.rotation.w()), static_cast<float>(p.rotation.x()),
                                static_cast<float>(p.rotation.y()), static_cast<float>(p.rotation.z()))};
  }
  for (const vision::MapPlane& plane : odometry_->Planes()) {
    // Horizontal planes face up, -Y in the library's world: +Y up, the plane lies at y = offset.
    if (plane.normal.y() < -0.9) motion.planeHeights.push_back(static_cast<float>(plane.offset));
    std::vector<engine::Vector3> outline;
    // Only Y changes sign: a corner at y = 1.4 in the library's world, where Y points down, comes
    // out at -1.4.
    for (const Eigen::Vector3d& c : plane.outline)
      outline.emplace_back(static_cast<float>(c.x()), static_cast<float>(-c.y()), static_cast<float>(c.z()));
    motion.planeOutlines.push_back(std::move(outline));
  }
  motion.points = odometry_->PointCount();
  motion.localized = frame.localized;
  std::lock_guard<std::mutex> lock(mutex_);
  motion.frames = latest_.frames + 1;
  // Without a new pose the last one is carried over, but the status is not, so a pose may be
  // present while tracking is lost.
  if (!motion.pose) motion.pose = latest_.pose;
  latest_ = std::move(motion);
}

}  // namespace ar
