#pragma once
// The AR package's per-engine state: the device, the live sessions and trackers, and the callback
// scheduler that brings the package's answers onto the main thread during a frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ar/device.h"
#include "platform/ar/pose.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"
#include "platform/engine/live_list.h"
#include "platform/engine/ref.h"

namespace ar {

// How image trackers find their pictures: by recognition on the camera picture's pixels, or by asking the
// device (the simulator answers from its geometry), for tests that check scene logic only.
enum class ImageTrackingMode { Vision, Oracle };

class ArSession;
class CameraImageRenderer;
class ImageTracker;

class ArSystem final : public engine::EngineService {
 public:
  explicit ArSystem(engine::Engine& engine) : engine_(engine) {}

  static ArSystem& Of(engine::Engine& engine) { return engine.Service<ArSystem>(); }

  void SetDevice(std::unique_ptr<Device> device);
  Device* GetDevice() const { return device_.get(); }

  // Its hooks run before the other services': the device's frame comes first.
  static constexpr engine::ServiceOrder kServiceOrder = engine::ServiceOrder::Device;

  // Safe from any thread: runs on the main thread at the device-update flush of the main-thread queue.
  void Schedule(std::function<void()> callback);

  // Frames the device has delivered.
  std::int64_t FrameIndex() const { return frameIndex_; }
  // Maps the device's world into the scene's world (set by the session from its center mode).
  const Pose& DeviceToScene() const { return deviceToScene_; }
  void SetDeviceToScene(const Pose& pose) { deviceToScene_ = pose; }

  // The mode of every image tracker of this engine; Vision unless set.
  ImageTrackingMode TrackingMode() const { return trackingMode_; }
  void SetTrackingMode(ImageTrackingMode mode) { trackingMode_ = mode; }

  // What the session's camera showed in this frame's device update.
  const ViewInfo& View() const { return view_; }

  void Register(ArSession& session);
  void Unregister(ArSession& session);
  void Register(ImageTracker& tracker);
  void Unregister(ImageTracker& tracker);
  void Register(CameraImageRenderer& renderer);
  void Unregister(CameraImageRenderer& renderer);
  // The first running session, if any.
  ArSession* ActiveSession() const;

  // A camera image renderer's copy of the camera picture and its texture (RGB24, rows bottom-up).
  struct RendererBuffers {
    Image picture;
    std::unique_ptr<assets::Texture2D> texture;
  };
  // The buffers made with the device for the first renderer, when they have that size, so its first
  // picture is copied into memory already in use; empty ones otherwise, and after the first taker.
  RendererBuffers TakeRendererBuffers(int width, int height);

  void OnDeviceUpdate() override;
  void OnShutdown() override;

 private:
  engine::Engine& engine_;
  std::unique_ptr<Device> device_;
  std::int64_t frameIndex_ = 0;
  Pose deviceToScene_;
  ViewInfo view_;
  ImageTrackingMode trackingMode_ = ImageTrackingMode::Vision;
  engine::LiveList<ArSession> sessions_;
  engine::LiveList<ImageTracker> trackers_;
  engine::LiveList<CameraImageRenderer> renderers_;
  // This frame's camera picture, kept so its buffer is reused from frame to frame.
  Image picture_;
  // The device's version of picture_, and its number, which moves on each time it is drawn.
  std::uint64_t pictureVersion_ = 0;
  std::uint64_t pictureSerial_ = 0;
  RendererBuffers spare_;
};

}  // namespace ar
