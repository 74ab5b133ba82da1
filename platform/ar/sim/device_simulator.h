#pragma once
// A deterministic stand-in for an AR device: a camera with a pose, pictures placed in a world, horizontal
// planes and a world tracking status. It decides what the trackers see and draws the camera picture.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/camera_motion_tracking.h"
#include "platform/ar/device.h"
#include "platform/ar/sim/camera_feed.h"
#include "platform/ar/sim/textured_room.h"
#include "platform/ar/target.h"
#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

namespace ar::sim {

// What the simulated camera adds to its picture, so recognition is tested on a fair image.
struct CameraEffects {
  // A photograph behind the pictures, stretched over the view; the plain grey background when absent.
  std::shared_ptr<const Image> background;
  // Standard deviation of the sensor's noise, in grey levels; it changes from frame to frame.
  float noise = 0;
  // Standard deviation of a Gaussian blur, in pixels.
  float blur = 0;
  // A gain on every pixel: below 1 darker, above 1 brighter.
  float exposure = 1;
  // Rectangles in front of everything, in fractions of the image (left, top, right, bottom).
  struct Occluder {
    float left, top, right, bottom;
    std::uint8_t grey = 40;
  };
  std::vector<Occluder> occluders;
  // JPEG quality the picture passes through (0: none), as a phone's compressed stream would.
  int jpegQuality = 0;
};

// Lets the engine's waits for its threads (a deterministic run's, every frame) wait for the simulated
// device's motion tracking.
struct CameraMotionWait final : engine::EngineService {
  explicit CameraMotionWait(engine::Engine&) {}
  std::weak_ptr<CameraMotionTracking> tracking;
  engine::IdleWait WaitIdle(std::chrono::steady_clock::time_point deadline) override {
    const std::shared_ptr<CameraMotionTracking> t = tracking.lock();
    return t ? t->WaitIdle(deadline) : engine::IdleWait::AlreadyIdle;
  }
};

class DeviceSimulator final : public Device {
 public:
  // Makes a simulator the AR package's device for this engine and returns it.
  static DeviceSimulator& Install(engine::Engine& engine);

  // --- camera ---
  void SetCameraPose(const Pose& pose);
  // One pose a frame from the next frame on; the last pose holds once the path has run out.
  void SetCameraPath(std::vector<Pose> path);
  void SetImageSize(int width, int height);
  // Vertical field of view of the device camera, in degrees.
  void SetCameraFieldOfView(float degrees);

  // --- pictures ---
  // A picture of the targets whose picture source has this name, at a pose in the device's world; the
  // picture lies in its local XZ plane and faces along its local +Y. Its width is the target's.
  void PlacePicture(const std::string& name, const Pose& pose);
  void RemovePicture(const std::string& name);
  // Short-hand: the picture of that name in front of the camera, centred and facing it, its width covering
  // half the view's width; it stays until hidden.
  void Show(const std::string& name);
  void Hide(const std::string& name);
  bool IsShown(const std::string& name) const;
  // Tracked pictures must cover at least this many camera image pixels across.
  void SetMinimumPixelWidth(float pixels) { minimumPixelWidth_ = pixels; }
  // Names of the pictures tracked in the last frame, in order of the queries.
  const std::vector<std::string>& TrackedNames() const { return trackedNames_; }
  // Whether the picture of that name, `width` metres wide, is shown or placed where the camera sees it now.
  bool PictureInView(const std::string& name, float width) const;

  // --- world ---
  void SetWorldTrackingStatus(TrackingStatus status) { status_ = status; }
  void AddHorizontalPlane(float height) { planes_.push_back(height); }
  void ClearPlanes() { planes_.clear(); }
  void SetMotionDevice(MotionTrackingDeviceType type, int delayFrames) {
    motionType_ = type;
    motionDelay_ = delayFrames;
    motionSupported_ = true;
  }
  // A device whose motion tracking is not supported: its motion-tracking device is never created.
  void SetMotionDeviceUnsupported() { motionSupported_ = false; }
  // A textured room the camera stands in, drawn behind the pictures; none: the plain background.
  void SetRoom(std::shared_ptr<const TexturedRoom> room) {
    room_ = std::move(room);
    redraw_ = true;
  }
  // A room file's room, camera (size, field of view, effects) and camera path, one pose a frame.
  void SetRoomScene(const RoomScene& scene);
  void SetBackground(std::uint8_t grey) {
    backgroundGrey_ = grey;
    redraw_ = true;
  }
  void SetCameraEffects(CameraEffects effects) {
    effects_ = std::move(effects);
    redraw_ = true;
  }
  const CameraEffects& GetCameraEffects() const { return effects_; }

  // --- a real camera ---
  // From the next frame on, the camera shows the feed's pictures (a video's at its own rate against the
  // engine clock, a live camera's one a frame) seen with this vertical field
  // of view; pictures placed or shown are not drawn and never reported as tracked. At the feed's end the
  // last picture stays, or with `stopAtEnd` the camera delivers no more pictures. None: back to simulation.
  void SetCameraFeed(std::unique_ptr<CameraFeed> feed, float fieldOfViewDegrees, bool stopAtEnd);
  bool HasCameraFeed() const { return feed_ != nullptr; }
  // With a camera feed: the camera's pose, the world tracking status and the horizontal planes come from
  // motion tracking on the feed's pictures (each new one offered to it), no longer from the settings above;
  // none: back to them. A run that waits for the engine's threads each frame waits for it too.
  void SetCameraMotion(std::unique_ptr<CameraMotionTracking> motion);
  CameraMotionTracking* CameraMotionSource() const { return motion_.get(); }
  bool CameraFeedEnded() const { return feedEnded_; }

  // --- ground truth ---
  // The corners of the picture of that name in this frame's camera picture, in pixels (its top-left,
  // top-right, bottom-right and bottom-left); absent unless a tracker looks for it and it lies in front
  // of the camera.
  std::optional<std::array<engine::Vector2, 4>> TrueCorners(const std::string& name) const;

  // --- Device ---
  void BeginFrame(std::int64_t frameIndex, const ViewInfo& view) override;
  std::optional<CameraParameters> Camera() const override;
  Pose CameraPose() const override { return cameraPose_; }
  TrackingStatus WorldTrackingStatus() const override { return status_; }
  Image CameraImage() const override;
  void DrawCameraImage(Image& into) const override;
  void PrepareCameraImage(Image& into) const override;
  void LookFor(const std::vector<TargetQuery>& queries) override;
  std::optional<Pose> TrackTarget(const TargetQuery& query) override;
  std::vector<engine::Vector3> RayHitHorizontalPlanes(engine::Vector3 origin,
                                                      engine::Vector3 direction) const override;
  MotionTrackingDeviceType MotionDeviceType() const override { return motionType_; }
  int MotionDeviceDelayFrames() const override { return motionDelay_; }
  bool MotionDeviceSupported() const override { return motionSupported_; }

  std::int64_t FrameIndex() const { return frameIndex_; }

  // --- drawing ---
  // The camera picture is drawn anew only when what it shows changed (a picture's place in front of the
  // camera, the pictures in view, the image size, field of view, background or effects); otherwise the
  // last one is handed out again (with noise, the noise alone is new). Counts the pictures drawn anew.
  int FreshDraws() const { return freshDraws_; }
  std::uint64_t CameraImageVersion() const override;
  // Time spent making camera pictures so far, in seconds, so benchmarks can tell the engine's own work
  // from the simulated camera's, which a real device does for free.
  double DrawingSeconds() const { return drawingSeconds_; }

 private:
  struct Visible {
    std::string name;
    std::weak_ptr<const Target> target;
    float width;
  };
  // A picture in view: with the camera's pose and the settings, all the camera picture is drawn from.
  struct InCamera {
    std::weak_ptr<const Target> target;
    const Target* identity;
    Pose pose;  // in the device's world
    float width;
    float height;
    float depth;        // ahead of the camera
    std::size_t order;  // among the pictures looked for, so equally deep ones keep one order
    bool operator==(const InCamera& other) const;
  };
  struct Mipmaps {
    std::weak_ptr<const Target> target;
    std::vector<Image> levels;
  };
  const std::vector<Image>& MipmapsOf(const std::shared_ptr<const Target>& target) const;
  // Draws the picture anew when the camera, the pictures in view or the effects changed since the last.
  void DrawIfChanged() const;
  void DrawBackground(Image& image) const;
  // The pictures in view as the camera sees them, back to front.
  void CollectInCamera(std::vector<InCamera>& into) const;
  void DrawPicture(Image& image, const InCamera& picture) const;
  void ApplyEffects(Image& image) const;
  std::optional<Pose> PictureWorldPose(const std::string& name, float width) const;
  bool CanSee(const Pose& pose, float width) const;

  Pose cameraPose_;
  std::vector<Pose> path_;
  std::size_t pathIndex_ = 0;
  int imageWidth_ = 640;
  int imageHeight_ = 480;
  float cameraFieldOfView_ = 60;
  ViewInfo view_;
  std::map<std::string, Pose> placed_;
  std::vector<std::string> shown_;
  float minimumPixelWidth_ = 24;
  std::vector<std::string> trackedNames_;
  // The pictures looked for in this frame, which the camera picture shows where they are.
  std::vector<Visible> visible_;
  CameraEffects effects_;
  std::shared_ptr<const TexturedRoom> room_;
  mutable std::vector<Mipmaps> mipmaps_;
  engine::Engine* engine_ = nullptr;
  std::unique_ptr<CameraFeed> feed_;
  std::shared_ptr<CameraMotionTracking> motion_;
  CameraMotion motionState_;
  std::uint64_t offeredPicture_ = 0;
  Image feedPicture_;
  bool feedEnded_ = false;
  std::optional<double> feedStart_;  // the engine time of the feed's first frame
  bool stopAtFeedEnd_ = false;
  TrackingStatus status_ = TrackingStatus::Tracking;
  std::vector<float> planes_;
  MotionTrackingDeviceType motionType_ = MotionTrackingDeviceType::MotionTracker;
  int motionDelay_ = 2;
  bool motionSupported_ = true;
  std::uint8_t backgroundGrey_ = 96;
  // The camera picture before effects, what it was drawn from, and with effects that stay the same.
  mutable Image drawn_;
  mutable std::vector<InCamera> drawnFrom_;
  mutable Pose drawnCamera_;
  mutable std::vector<InCamera> inCamera_;
  mutable Image finished_;
  mutable bool finishedValid_ = false;
  mutable bool redraw_ = true;
  mutable int freshDraws_ = 0;
  mutable double drawingSeconds_ = 0;
  // Buffers of the exposure and noise effects, kept from frame to frame.
  mutable std::vector<float> exact_;
  mutable std::vector<float> noise_;
  mutable std::vector<float> columnDirections_;
  std::int64_t frameIndex_ = 0;
  bool started_ = false;
};

}  // namespace ar::sim
