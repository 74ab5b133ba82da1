#include "platform/ar/picture_coloring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ar/ar_system.h"
#include "platform/ar/coloring_paints.h"
#include "platform/ar/image_target.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_renderer.h"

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
  if (!newTexture && renderer.PictureSerial() == paintedSerial_ && pictureToCamera == paintedToCamera_)
    return;
  paintedSerial_ = renderer.PictureSerial();
  paintedToCamera_ = pictureToCamera;
  const Image& picture = renderer.Picture();
  ColoringPaint paint;
  paint.pictureToCamera = pictureToCamera;
  paint.aspect = aspect;
  paint.focalLength = parameters->focalLength;
  paint.principalPoint = parameters->principalPoint;
  paint.cameraPixels = picture.Pixel(0, 0);
  paint.cameraWidth = picture.Width();
  paint.cameraHeight = picture.Height();
  paint.texels = texture_->RawPixels().data();
  paint.width = width;
  paint.height = height;
  // The texels are written with every other paint of the frame, once the late frame is over.
  ColoringPaints::Of(GetEngine()).Queue(*this, paint);
}

void PictureColoring::FinishPaint() {
  if (!texture_) return;
  texture_->Apply();
  if (!material_) material_ = std::make_unique<assets::Material>("PictureColoring");
  material_->mainTexture = texture_.get();
  const std::uint64_t version = GetEngine().HierarchyVersion();
  if (!meshRenderersFound_ || meshRenderersVersion_ != version) {
    meshRenderers_ = Owner().GetComponentsInChildren<graphics::MeshRenderer>(true);
    meshRenderersVersion_ = version;
    meshRenderersFound_ = true;
  }
  // A renderer that draws with the material already is left as it is.
  for (graphics::MeshRenderer* meshRenderer : meshRenderers_) {
    if (meshRenderer->material.Get() != material_.get()) meshRenderer->material = material_.get();
  }
  ++paintCount_;
}

namespace {

// What a texel outside the camera picture shows.
constexpr std::uint8_t kBlack[3] = {0, 0, 0};

// Lanes of floats and of whole numbers as the processor's vector registers hold them: four in 16 bytes, eight
// in 32. Each lane works out the same numbers whatever the width, so both give the same texels.
template <int kLanes>
struct Lanes {
  typedef float Floats __attribute__((vector_size(4 * kLanes)));
  typedef std::int32_t Ints __attribute__((vector_size(4 * kLanes)));
};

template <int kLanes>
[[gnu::always_inline]] inline void PaintRows(const ColoringPaint& paint, int firstRow, int endRow) {
  using Floats = typename Lanes<kLanes>::Floats;
  using Ints = typename Lanes<kLanes>::Ints;
  const int width = paint.width;
  const int height = paint.height;
  const engine::Matrix4& pictureToCamera = paint.pictureToCamera;
  // Along a row only x changes, so a texel's camera point is the row's first plus a fixed step for each
  // texel, and its camera pixel (u, v) is (U / depth, V / depth) with U, V and depth linear along the row.
  // Each row is done in two passes: the camera pixel of every texel (or none), a register of texels at a
  // time, then the copies; a row that shows the same camera pixels as the one before copies that row.
  const engine::Vector3 step = engine::Vector3(pictureToCamera[0]) / static_cast<float>(width);
  const float cx = paint.principalPoint.x;
  const float cy = paint.principalPoint.y;
  const float fx = paint.focalLength.x;
  const float fy = paint.focalLength.y;
  const auto columns = static_cast<float>(paint.cameraWidth);
  const auto rows = static_cast<float>(paint.cameraHeight);
  const float uStep = fx * step.x + cx * step.z;
  const float vStep = cy * step.z - fy * step.y;
  const std::uint8_t* cameraPixels = paint.cameraPixels;
  // Per texel of a row, and of the row before: the camera pixel it shows, -1 for none; whole registers, the
  // texels past the row's end worked out and never used. Each thread has its own.
  const std::size_t padded = static_cast<std::size_t>(width + kLanes - 1) / kLanes * kLanes;
  thread_local std::vector<std::int32_t> rowPixels;
  rowPixels.resize(2 * padded);
  std::int32_t* source = rowPixels.data();
  std::int32_t* before = source + padded;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  const float aspect = paint.aspect;
  const float x0 = 0.5f / static_cast<float>(width) - 0.5f;
  Floats lane{};
  for (int l = 0; l < kLanes; ++l) lane[l] = static_cast<float>(l);
  const Floats zero{};
  const int first = std::max(firstRow, 0);
  for (int j = first; j < std::min(endRow, height); ++j) {
    // Row j counts from the picture's top edge (its local +Z); the texture stores rows bottom-up.
    const float z = (0.5f - (static_cast<float>(j) + 0.5f) / static_cast<float>(height)) / aspect;
    const engine::Vector3 start = engine::Vector3(pictureToCamera * engine::Vector4(x0, 0, z, 1));
    const float uFirst = fx * start.x + cx * start.z;
    const float vFirst = cy * start.z - fy * start.y;
    for (std::size_t i = 0; i < padded; i += kLanes) {
      const Floats k = lane + static_cast<float>(i);
      const Floats depth = start.z + k * step.z;
      const Floats inverseDepth = 1.0f / depth;
      const Floats u = (uFirst + k * uStep) * inverseDepth;
      const Floats v = (vFirst + k * vStep) * inverseDepth;
      // A point behind the camera, or one whose pixel lies outside the picture (or is not a number), shows
      // nothing; only pixels inside become whole numbers (toward zero), kept as floats, in which the index
      // fits exactly.
      const Ints inside = (depth > 1e-4f) & (u >= 0.0f) & (u < columns) & (v >= 0.0f) & (v < rows);
      const Floats column = __builtin_convertvector(__builtin_convertvector(inside ? u : zero, Ints), Floats);
      const Floats row = __builtin_convertvector(__builtin_convertvector(inside ? v : zero, Ints), Floats);
      const Ints index = inside ? __builtin_convertvector(row * columns + column, Ints) : Ints{} - 1;
      std::memcpy(source + i, &index, sizeof index);
    }
    std::uint8_t* out = paint.texels + static_cast<std::size_t>(height - 1 - j) * rowBytes;
    if (j > first && std::memcmp(source, before, static_cast<std::size_t>(width) * sizeof *source) == 0) {
      // The row before sits just above this one in memory.
      std::memcpy(out, out + rowBytes, rowBytes);
    } else {
      for (int i = 0; i < width; ++i, out += 3) {
        const std::uint8_t* in =
            source[i] < 0 ? kBlack : cameraPixels + static_cast<std::size_t>(source[i]) * 3;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
    std::swap(source, before);
  }
}

#if defined(__x86_64__)
// Eight lanes where the processor has them.
__attribute__((target("avx2"))) void PaintRowsEightLanes(const ColoringPaint& paint, int firstRow,
                                                         int endRow) {
  PaintRows<8>(paint, firstRow, endRow);
}
#endif

}  // namespace

void PaintTexels(const ColoringPaint& paint, int firstRow, int endRow) {
#if defined(__x86_64__)
  static const bool eightLanes = __builtin_cpu_supports("avx2");
  if (eightLanes) {
    PaintRowsEightLanes(paint, firstRow, endRow);
    return;
  }
#endif
  PaintRows<4>(paint, firstRow, endRow);
}

}  // namespace ar
