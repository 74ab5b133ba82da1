#pragma once
// What the package needs from the device underneath it: the camera, its pictures and what it tracks.
// A phone's AR runtime implements it; on other machines the device simulator does.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/ar_types.h"
#include "platform/ar/camera_parameters.h"
#include "platform/ar/image.h"
#include "platform/ar/pose.h"

namespace ar {

class Target;

// A picture the trackers look for in this frame.
struct TargetQuery {
  std::shared_ptr<const Target> target;
  // The name of the image target's picture source (the target's name where it has none).
  std::string sourceName;
  float physicalWidth = 0.1f;
};

// What the session's camera shows, so the device can tell what is in view.
struct ViewInfo {
  float fieldOfView = 60;  // vertical, degrees
  float aspect = 1;        // width / height
};

class Device {
 public:
  virtual ~Device() = default;

  // Brings in the data of a new frame.
  virtual void BeginFrame(std::int64_t frameIndex, const ViewInfo& view) = 0;
  // Absent until the camera delivered its first frame.
  virtual std::optional<CameraParameters> Camera() const = 0;
  // The camera's pose in the device's world.
  virtual Pose CameraPose() const = 0;
  virtual TrackingStatus WorldTrackingStatus() const = 0;
  // The pictures the trackers look for in this frame, told before the camera picture is drawn (a real camera
  // ignores it; a simulated one learns what its pictures look like).
  virtual void LookFor(const std::vector<TargetQuery>& queries) { (void)queries; }
  // This frame's camera picture; may be computed on demand.
  virtual Image CameraImage() const = 0;
  // The same into a picture the caller keeps from frame to frame, so its buffer is reused.
  virtual void DrawCameraImage(Image& into) const { into = CameraImage(); }
  // Moves on whenever this frame's camera picture may differ from the one before, so a caller that keeps
  // the last one need not draw it again while it stays; 0 where the device cannot tell (a real camera,
  // whose pictures always differ).
  virtual std::uint64_t CameraImageVersion() const { return 0; }
  // Makes such a kept picture as large as the camera's pictures will be, when the device is set up, so the
  // first camera frame does not pay for a new buffer. A device that cannot tell leaves it.
  virtual void PrepareCameraImage(Image& into) const { (void)into; }
  // The pose of the picture in the device's world while it is tracked this frame.
  virtual std::optional<Pose> TrackTarget(const TargetQuery& query) = 0;
  // Points, nearest first, where a ray of the device's world meets the horizontal planes the device found.
  virtual std::vector<engine::Vector3> RayHitHorizontalPlanes(engine::Vector3 origin,
                                                              engine::Vector3 direction) const = 0;
  virtual MotionTrackingDeviceType MotionDeviceType() const = 0;
  // Frames after the start until the motion-tracking device exists.
  virtual int MotionDeviceDelayFrames() const = 0;
  // A device without motion tracking never creates its motion-tracking device.
  virtual bool MotionDeviceSupported() const { return true; }
};

}  // namespace ar
