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
  const bool newTexture = !texture_ || texture_->Width() != width || texture_->Height() != height;
  if (newTexture) texture_ = std::make_unique<assets::Texture2D>(width, height, assets::TextureFormat::RGB24);
  const Pose camera = system.DeviceToScene() * device->CameraPose();
  const Pose toCamera = camera.Inverse();
  // From the picture's local plane straight to the camera's space: one matrix for the whole paint.
  const engine::Matrix4 pictureToCamera =
      engine::TrsMatrix(toCamera.position, toCamera.rotation, engine::Vector3(1)) *
      target.GetTransform().LocalToWorldMatrix();
  if (!newTexture && renderer.PictureSerial() == paintedSerial_ && pictureToCamera == paintedToCamera_) return;
  paintedSerial_ = renderer.PictureSerial();
  paintedToCamera_ = pictureToCamera;
  const Image& picture = renderer.Picture();
  auto pixels = texture_->RawPixels();
  // Along a row only x changes, so each texel's camera point is the last one plus a fixed step.
  const engine::Vector3 step = engine::Vector3(pictureToCamera[0]) / static_cast<float>(width);
  const float cx = parameters->principalPoint.x;
  const float cy = parameters->principalPoint.y;
  const float fx = parameters->focalLength.x;
  const float fy = parameters->focalLength.y;
  const int pictureWidth = picture.Width();
  const int pictureHeight = picture.Height();
  const std::uint8_t* cameraPixels = picture.Pixel(0, 0);
  for (int j = 0; j < height; ++j) {
    // Row j counts from the picture's top edge (its local +Z); the texture stores rows bottom-up.
    const float z = (0.5f - (static_cast<float>(j) + 0.5f) / static_cast<float>(height)) / aspect;
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(height - 1 - j) * width * 3;
    const float x0 = 0.5f / static_cast<float>(width) - 0.5f;
    engine::Vector3 local = engine::Vector3(pictureToCamera * engine::Vector4(x0, 0, z, 1));
    for (int i = 0; i < width; ++i, local += step, out += 3) {
      out[0] = out[1] = out[2] = 0;
      if (local.z <= 1e-4f) continue;
      const float inverseDepth = 1.0f / local.z;
      const int u = static_cast<int>(cx + fx * local.x * inverseDepth);
      const int v = static_cast<int>(cy - fy * local.y * inverseDepth);
      if (u < 0 || v < 0 || u >= pictureWidth || v >= pictureHeight) continue;
      const std::uint8_t* in = cameraPixels + (static_cast<std::size_t>(v) * pictureWidth + u) * 3;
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
