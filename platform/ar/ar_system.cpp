#include "platform/ar/ar_system.h"

#include "platform/ar/ar_session.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/image_tracker.h"

namespace ar {

void ArSystem::Schedule(std::function<void()> callback) {
  engine_.PostToMainThread(std::move(callback), engine::FlushPoint::DeviceUpdate);
}

void ArSystem::SetDevice(std::unique_ptr<Device> device) {
  device_ = std::move(device);
  // Zero never matches as a kept version, so the new device's first picture is drawn even if its
  // number equals the old device's. The serial is not reset, so renderers do not mistake the new
  // picture for one they have.
  pictureVersion_ = 0;
  spare_ = {};
  if (!device_) return;
  // Made now, at the module's start, so the first camera frame writes into memory already in use.
  device_->PrepareCameraImage(picture_);
  if (!picture_.Empty()) {
    spare_.picture = Image(picture_.Width(), picture_.Height());
    spare_.texture = std::make_unique<assets::Texture2D>(picture_.Width(), picture_.Height(),
                                                         assets::TextureFormat::RGB24);
  }
}

ArSystem::RendererBuffers ArSystem::TakeRendererBuffers(int width, int height) {
  // The spare is used up whatever the size: if it is 640 by 480 and the first request is for 1280
  // by 720, it is dropped and later requests get empty buffers too.
  RendererBuffers taken = std::move(spare_);
  spare_ = {};
  if (taken.picture.Width() != width || taken.picture.Height() != height) return {};
  return taken;
}

void ArSystem::Register(ArSession& session) {
  sessions_.Add(session);
}
void ArSystem::Unregister(ArSession& session) {
  sessions_.Remove(session);
}
void ArSystem::Register(ImageTracker& tracker) {
  trackers_.Add(tracker);
}
void ArSystem::Unregister(ImageTracker& tracker) {
  trackers_.Remove(tracker);
}
void ArSystem::Register(CameraImageRenderer& renderer) {
  renderers_.Add(renderer);
}
void ArSystem::Unregister(CameraImageRenderer& renderer) {
  renderers_.Remove(renderer);
}

ArSession* ArSystem::ActiveSession() const {
  return sessions_.FindIf([](const ArSession& s) { return s.IsActiveAndEnabled(); });
}

void ArSystem::OnDeviceUpdate() {
  sessions_.Prune();
  trackers_.Prune();
  renderers_.Prune();
  if (device_) {
    ++frameIndex_;
    ViewInfo view;
    if (ArSession* session = ActiveSession(); session && session->camera) {
      view.fieldOfView = session->camera->fieldOfView;
      view.aspect = session->camera->Aspect();
    } else if (engine::Camera* main = engine_.MainCamera()) {
      view.fieldOfView = main->fieldOfView;
      view.aspect = main->Aspect();
    }
    view_ = view;
    device_->BeginFrame(frameIndex_, view);
    // Handlers may start or stop sessions, trackers and renderers: each walk reaches those still running.
    sessions_.ForEach([&](ArSession& s) {
      if (s.IsActiveAndEnabled()) engine_.Protected([&] { s.UpdateFromDevice(*device_); });
    });
    std::vector<TargetQuery> queries;
    trackers_.ForEach([&](ImageTracker& t) {
      if (t.IsActiveAndEnabled()) t.AddQueries(queries);
    });
    device_->LookFor(queries);
    // The picture is drawn once the device knows what is looked for, and before recognition reads it.
    const bool vision = trackingMode_ == ImageTrackingMode::Vision && !queries.empty();
    const bool drawn = (vision || !renderers_.Empty()) && device_->Camera();
    if (drawn) {
      // A picture the device says is the one kept from the last frame is not drawn again, and the renderers
      // are told by its number that they have it already.
      const std::uint64_t version = device_->CameraImageVersion();
      if (version == 0 || version != pictureVersion_ || picture_.Empty()) {
        device_->DrawCameraImage(picture_);
        ++pictureSerial_;
      }
      pictureVersion_ = version;
    }
    trackers_.ForEach([&](ImageTracker& t) {
      if (t.IsActiveAndEnabled())
        engine_.Protected([&] { t.UpdateFromDevice(*device_, drawn ? &picture_ : nullptr); });
    });
    if (drawn) {
      renderers_.ForEach([&](CameraImageRenderer& r) {
        if (r.IsActiveAndEnabled()) engine_.Protected([&] { r.UpdatePicture(picture_, pictureSerial_); });
      });
    }
  }
}

void ArSystem::OnShutdown() {
  sessions_.Clear();
  trackers_.Clear();
  renderers_.Clear();
  spare_ = {};
}

}  // namespace ar
