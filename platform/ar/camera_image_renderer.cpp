#include "platform/ar/camera_image_renderer.h"

#include <cstring>

#include "platform/ar/ar_system.h"
#include "platform/ar/render_camera.h"
#include "platform/engine/engine.h"
#include "platform/graphics/graphics.h"

namespace ar {

CameraImageRenderer::CameraImageRenderer() : material_(std::make_unique<assets::Material>("CameraImage")) {}

CameraImageRenderer::CameraImageRenderer(const CameraImageRenderer& other)
    : engine::Script(other),
      FrameUpdate(other.FrameUpdate),
      mirrored(other.mirrored),
      material_(std::make_unique<assets::Material>("CameraImage")) {}

engine::Vector2 CameraImageRenderer::PictureSize() const {
  return {static_cast<float>(picture_.Width()), static_cast<float>(picture_.Height())};
}

void CameraImageRenderer::OnEnabled() {
  ArSystem::Of(GetEngine()).Register(*this);
}

void CameraImageRenderer::OnDisabled() {
  ArSystem::Of(GetEngine()).Unregister(*this);
  ShowBehindCamera(nullptr);
}

void CameraImageRenderer::ShowBehindCamera(const assets::Texture2D* picture) {
  const RenderCamera* renderCamera = Owner().GetComponent<RenderCamera>();
  if (renderCamera == nullptr || !renderCamera->targetCamera) return;
  // Nothing to take away when no picture was ever shown.
  auto* graphics = picture != nullptr ? &GetEngine().Service<graphics::Graphics>()
                                      : GetEngine().FindService<graphics::Graphics>();
  if (graphics != nullptr) {
    graphics->SetCameraBackground(*renderCamera->targetCamera, renderCamera->Enabled() ? picture : nullptr,
                                  mirrored);
  }
}

void CameraImageRenderer::UpdatePicture(const Image& picture, std::uint64_t serial) {
  // A picture with the same pixels as the last (a still simulated camera's) is not taken again: the
  // texture and its serial stay, so nothing that reads them works again. The comparison stops at the first
  // differing byte, which a real camera's noise puts near the start; it costs less than the copy it saves.
  const bool same =
      texture_ && ((serial != 0 && serial == takenSerial_) ||
                   (picture.Width() == picture_.Width() && picture.Height() == picture_.Height() &&
                    picture.Buffer() == picture_.Buffer()));
  takenSerial_ = serial;
  if (!same) {
    if (!texture_) {
      ArSystem::RendererBuffers made =
          ArSystem::Of(GetEngine()).TakeRendererBuffers(picture.Width(), picture.Height());
      picture_ = std::move(made.picture);
      texture_ = std::move(made.texture);
      if (texture_) material_->mainTexture = texture_.get();
    }
    // Assigned, not moved in, so the buffer kept from the last frame is reused.
    picture_ = picture;
    ++pictureSerial_;
    if (!texture_ || texture_->Width() != picture_.Width() || texture_->Height() != picture_.Height()) {
      texture_ = std::make_unique<assets::Texture2D>(picture_.Width(), picture_.Height(),
                                                     assets::TextureFormat::RGB24);
      material_->mainTexture = texture_.get();
    }
    // The texture stores rows bottom-up.
    auto pixels = texture_->RawPixels();
    const std::size_t row = static_cast<std::size_t>(picture_.Width()) * 3;
    for (int y = 0; y < picture_.Height(); ++y) {
      std::memcpy(pixels.data() + static_cast<std::size_t>(picture_.Height() - 1 - y) * row,
                  picture_.Pixel(0, y), row);
    }
    texture_->Apply();
  }
  // A quad stretched over the view shows the picture as the view would, cut to its proportions, not squeezed.
  const RenderCamera* renderCamera = Owner().GetComponent<RenderCamera>();
  if (renderCamera != nullptr && renderCamera->targetCamera && picture_.Height() > 0) {
    material_->mainTextureWindow =
        assets::CoverWindow(static_cast<float>(picture_.Width()) / static_cast<float>(picture_.Height()),
                            renderCamera->targetCamera->Aspect());
  }
  material_->effect = mirrored ? assets::BlitEffect::MirrorHorizontally : assets::BlitEffect::None;
  ShowBehindCamera(texture_.get());
  FrameUpdate.Raise(material_.get(), PictureSize());
}

}  // namespace ar
