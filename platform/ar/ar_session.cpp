/*
 * Keeps a session registered with ArSystem while it is enabled, and on each device update
 * refreshes its parameters and status, aligns the device's world with the scene and raises
 * FrameChange. The alignment is set before the event, so handlers read this frame's mapping.
 */
#include "platform/ar/ar_session.h"

#include "platform/ar/ar_system.h"
#include "platform/ar/device.h"
#include "platform/engine/engine.h"

namespace ar {

void ArSession::OnEnabled() {
  ArSystem::Of(GetEngine()).Register(*this);
}

void ArSession::OnDisabled() {
  ArSystem::Of(GetEngine()).Unregister(*this);
}

engine::Camera* ArSession::SessionCamera() const {
  if (camera) return camera.Get();
  return GetEngine().MainCamera();
}

void ArSession::UpdateFromDevice(Device& device) {
  ArSystem& system = ArSystem::Of(GetEngine());
  parameters_ = device.Camera();
  status_ = device.WorldTrackingStatus();
  if (worldRoot) worldRoot->SetStatus(status_);

  const Pose cameraInDevice = device.CameraPose();
  engine::Transform* moved = cameraRoot ? &cameraRoot->GetTransform()
                                        : (SessionCamera() ? &SessionCamera()->GetTransform() : nullptr);
  if (centerMode == CenterMode::Camera || centerMode == CenterMode::ExternalControl || !moved) {
    // The camera stays where the scene put it and the device's world is hung from it.
    const Pose cameraInScene = moved ? Pose{moved->Position(), moved->Rotation()} : Pose{};
    // Goes from device space to the camera's own space, then to the scene. Without rotation, a
    // scene camera at x = 5 and a device camera at x = 2 give a shift of 3, so the device's 2
    // lands on 5.
    system.SetDeviceToScene(cameraInScene * cameraInDevice.Inverse());
  } else {
    // Here the two worlds coincide and the camera, or its root, moves instead.
    system.SetDeviceToScene(Pose{});
    moved->SetPositionAndRotation(cameraInDevice.position, cameraInDevice.rotation);
  }

  // Pose and status are already updated by now; only the frame event waits for camera parameters.
  if (!parameters_) return;
  const double timestamp = GetEngine().Time().time;
  const CameraParameters parameters = *parameters_;
  // The picture is fetched only when the frame asks for it. The callback holds the device by
  // reference, so it must not run after the device is gone.
  auto input = std::make_shared<ar::InputFrame>(system.FrameIndex(), timestamp, parameters, cameraInDevice,
                                                [&device] { return device.CameraImage(); });
  FrameChange.Raise(std::make_shared<OutputFrame>(std::move(input)), engine::Matrix4(1.0f));
}

engine::Camera& AddSessionCamera(engine::Engine& engine, engine::SceneObject& sessionRoot) {
  auto& cameraObject = engine.CreateObject("Main Camera", &sessionRoot.GetTransform());
  cameraObject.SetTag(engine::Camera::kMainCameraTag);
  return *cameraObject.AddComponentWith<engine::Camera>([](engine::Camera& c) { c.nearClipPlane = 0.01f; });
}

}  // namespace ar
