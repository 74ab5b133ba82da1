#include "platform/ar/ar_system.h"

#include <algorithm>

#include "platform/ar/ar_session.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/image_tracker.h"

namespace ar {

namespace {
template <class T>
void AddOnce(std::vector<engine::Ref<T>>& list, T& item) {
  for (const auto& r : list) {
    if (r.Get() == &item) return;
  }
  list.emplace_back(&item);
}
template <class T>
void RemoveAll(std::vector<engine::Ref<T>>& list, T& item) {
  std::erase_if(list, [&](const engine::Ref<T>& r) { return !r || r.Get() == &item; });
}
}  // namespace

void ArSystem::Schedule(std::function<void()> callback) {
  engine_.PostToMainThread(std::move(callback), engine::FlushPoint::DeviceUpdate);
}

void ArSystem::SetDevice(std::unique_ptr<Device> device) {
  device_ = std::move(device);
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
  RendererBuffers taken = std::move(spare_);
  spare_ = {};
  if (taken.picture.Width() != width || taken.picture.Height() != height) return {};
  return taken;
}

void ArSystem::Register(ArSession& session) {
  AddOnce(sessions_, session);
}
void ArSystem::Unregister(ArSession& session) {
  RemoveAll(sessions_, session);
}
void ArSystem::Register(ImageTracker& tracker) {
  AddOnce(trackers_, tracker);
}
void ArSystem::Unregister(ImageTracker& tracker) {
  RemoveAll(trackers_, tracker);
}
void ArSystem::Register(CameraImageRenderer& renderer) {
  AddOnce(renderers_, renderer);
}
void ArSystem::Unregister(CameraImageRenderer& renderer) {
  RemoveAll(renderers_, renderer);
}

ArSession* ArSystem::ActiveSession() const {
  for (const auto& s : sessions_) {
    if (s && s->IsActiveAndEnabled()) return s.Get();
  }
  return nullptr;
}

void ArSystem::OnDeviceUpdate() {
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
    // Copied: handlers may start or stop sessions and trackers.
    const auto sessions = sessions_;
    for (const auto& s : sessions) {
      if (s && s->IsActiveAndEnabled()) engine_.Protected([&] { s->UpdateFromDevice(*device_); });
    }
    const auto trackers = trackers_;
    std::vector<TargetQuery> queries;
    for (const auto& t : trackers) {
      if (t && t->IsActiveAndEnabled()) t->AddQueries(queries);
    }
    device_->LookFor(queries);
    // The picture is drawn once the device knows what is looked for, and before recognition reads it.
    const auto renderers = renderers_;
    const bool vision = trackingMode_ == ImageTrackingMode::Vision && !queries.empty();
    const bool drawn = (vision || !renderers.empty()) && device_->Camera();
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
    for (const auto& t : trackers) {
      if (t && t->IsActiveAndEnabled())
        engine_.Protected([&] { t->UpdateFromDevice(*device_, drawn ? &picture_ : nullptr); });
    }
    if (drawn) {
      for (const auto& r : renderers) {
        if (r && r->IsActiveAndEnabled())
          engine_.Protected([&] { r->UpdatePicture(picture_, pictureSerial_); });
      }
    }
  }
}

void ArSystem::OnShutdown() {
  sessions_.clear();
  trackers_.clear();
  renderers_.clear();
  spare_ = {};
}

}  // namespace ar
