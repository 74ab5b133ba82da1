#pragma once
// The AR session: ties the device to the scene's camera and world, and announces every new frame.

#include <memory>
#include <optional>

#include "platform/ar/ar_types.h"
#include "platform/ar/camera_parameters.h"
#include "platform/ar/frame.h"
#include "platform/ar/world_root.h"
#include "platform/engine/camera.h"
#include "platform/engine/event.h"
#include "platform/engine/script.h"

namespace ar {

class Device;

class ArSession : public engine::Script {
 public:
  CenterMode centerMode = CenterMode::FirstTarget;
  // The target (an image target, a map...) that stays put in the specific-target mode.
  engine::Ref<engine::Component> centerTarget;
  // Optional: a session may have no world root.
  engine::Ref<WorldRoot> worldRoot;
  // The scene camera that shows the device camera's view, and the object that tracking moves.
  engine::Ref<engine::Camera> camera;
  engine::Ref<engine::SceneObject> cameraRoot;

  // Raised once a frame with the frame and the display compensation matrix.
  engine::Event<ArSession, std::shared_ptr<OutputFrame>, engine::Matrix4> FrameChange;

  // Absent until the device delivered its first frame.
  const std::optional<CameraParameters>& FrameCameraParameters() const { return parameters_; }
  TrackingStatus WorldTrackingStatus() const { return status_; }

  template <class V>
  void Fields(V& v) {
    v("centerMode", centerMode);
    v("centerTarget", engine::State(centerTarget));
    v("worldRoot", worldRoot);
    v("camera", camera);
    v("cameraRoot", cameraRoot);
    v("FrameChange", FrameChange);
  }

  // Called by the package once a frame, after the device brought in its data.
  void UpdateFromDevice(Device& device);

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  engine::Camera* SessionCamera() const;

  std::optional<CameraParameters> parameters_;
  TrackingStatus status_ = TrackingStatus::NotTracking;
};

// The session's camera: "Main Camera" under `sessionRoot`, tagged as the main camera, with a near plane
// close enough for printed pictures seen from a hand's length.
engine::Camera& AddSessionCamera(engine::Engine& engine, engine::SceneObject& sessionRoot);

}  // namespace ar
