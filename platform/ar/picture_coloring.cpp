#include "platform/ar/picture_coloring.h"

#include <algorithm>

#include "platform/ar/ar_system.h"
#include "platform/ar/image_target.h"
#include "platform/assets/mesh_renderer.h"
#include "platform/engine/transform.h"

namespace ar {

void PictureColoring::OnLateFrame() {
  const ImageTarget* target = Owner().GetComponentInParent<ImageTarget>();
  const CameraImageRenderer* renderer = cameraImageRenderer.Get();
  if (!target || !renderer || !target->IsTracked() || !target->Target() || renderer->Picture().Empty())
    return;
  Paint(*target, *renderer);
}

void PictureColoring::Paint(const ImageTarget& target, const CameraImageRenderer& renderer) {
  ArSystem& system = ArSystem::Of(GetEngine());
  Device* device = system.GetDevice();
  if (!device) return;
  const auto parameters = device->Camera();
  if (!parameters) return;
  const float aspect = std::max(target.Target()->AspectRatio(), 1e-3f);
  const int width = std::min(kMaxTextureWidth, std::max(1, target.Target()->Picture().Width()));
  const int height = std::max(1, static_cast<int>(static_cast<float>(width) / aspect));
  if (!texture_ || texture_->Width() != width || texture_->Height() != height) {
    texture_ = std::make_unique<assets::Texture2D>(width, height, assets::TextureFormat::RGB24);
  }
  const Pose camera = system.DeviceToScene() * device->CameraPose();
  const Pose toCamera = camera.Inverse();
  const Image& picture = renderer.Picture();
  const engine::Transform& targetTransform = target.GetTransform();
  auto pixels = texture_->RawPixels();
  for (int j = 0; j < height; ++j) {
    // Row j counts from the picture's top edge (its local +Z); the texture stores rows bottom-up.
    const float z = (0.5f - (static_cast<float>(j) + 0.5f) / static_cast<float>(height)) / aspect;
    std::uint8_t* row = pixels.data() + static_cast<std::size_t>(height - 1 - j) * width * 3;
    for (int i = 0; i < width; ++i) {
      const float x = (static_cast<float>(i) + 0.5f) / static_cast<float>(width) - 0.5f;
      const engine::Vector3 local = toCamera.Apply(targetTransform.TransformPoint(engine::Vector3(x, 0, z)));
      std::uint8_t* out = row + i * 3;
      out[0] = out[1] = out[2] = 0;
      if (local.z <= 1e-4f) continue;
      const int u =
          static_cast<int>(parameters->principalPoint.x + parameters->focalLength.x * local.x / local.z);
      const int v =
          static_cast<int>(parameters->principalPoint.y - parameters->focalLength.y * local.y / local.z);
      if (u < 0 || v < 0 || u >= picture.Width() || v >= picture.Height()) continue;
      const std::uint8_t* in = picture.Pixel(u, v);
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  texture_->Apply();
  if (!material_) material_ = std::make_unique<assets::Material>("PictureColoring");
  material_->mainTexture = texture_.get();
  for (assets::MeshRenderer* meshRenderer : Owner().GetComponentsInChildren<assets::MeshRenderer>(true)) {
    meshRenderer->material = material_.get();
  }
  ++paintCount_;
}

}  // namespace ar
