#pragma once
// Paints the camera image of a recognised picture onto a model: while the image target above it is
// tracked, the part of the camera picture that shows the target is unwarped into a texture that the
// model's mesh renderers draw with.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ar/camera_image_renderer.h"
#include "platform/assets/material.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/graphics/mesh_renderer.h"

namespace ar {

class ImageTarget;
class ColoringPaints;

// What one paint reads and writes, as plain numbers and bytes taken on the main thread, so that its texels
// can be worked out on any thread.
struct ColoringPaint {
  // From the picture's local plane (x across, z up its face, both -0.5 to 0.5) to the camera's space.
  engine::Matrix4 pictureToCamera{1.0f};
  // The picture's width over its height.
  float aspect = 1;
  engine::Vector2 focalLength{1, 1};
  engine::Vector2 principalPoint{0, 0};
  // The camera picture, RGB rows top-down.
  const std::uint8_t* cameraPixels = nullptr;
  int cameraWidth = 0;
  int cameraHeight = 0;
  // The texture's RGB texels, rows bottom-up.
  std::uint8_t* texels = nullptr;
  int width = 0;
  int height = 0;
};

// Writes the texels of rows [firstRow, endRow) of `paint`, counted from the picture's top edge: each the
// camera pixel that shows it, black where none does. Touches nothing but those rows' bytes, so paints, and
// the rows of one paint, run on several threads at once and give the same bytes as one after another.
void PaintTexels(const ColoringPaint& paint, int firstRow, int endRow);
inline void PaintTexels(const ColoringPaint& paint) {
  PaintTexels(paint, 0, paint.height);
}

class PictureColoring : public engine::Script {
 public:
  static constexpr int kMaxTextureWidth = 256;

  engine::Ref<CameraImageRenderer> cameraImageRenderer;

  PictureColoring() = default;
  // The painted texture and material belong to each copy alone.
  PictureColoring(const PictureColoring& other)
      : engine::Script(other), cameraImageRenderer(other.cameraImageRenderer) {}

  // The texture painted last; none before the first tracked frame.
  assets::Texture2D* Texture() const { return texture_.get(); }
  // Paints happen only when the camera picture or the picture's place in front of the camera changed.
  int PaintCount() const { return paintCount_; }

  template <class V>
  void Fields(V& v) {
    v("cameraImageRenderer", cameraImageRenderer);
  }

 protected:
  void OnLateFrame() override;

 private:
  friend class ColoringPaints;
  // Queues this frame's paint when the camera picture or the picture's place changed.
  void Paint(const ImageTarget& target, const CameraImageRenderer& renderer);
  // Once the texels are written: hands them to drawing and puts the material on the model.
  void FinishPaint();

  std::unique_ptr<assets::Texture2D> texture_;
  std::unique_ptr<assets::Material> material_;
  int paintCount_ = 0;
  // What the last paint was made from.
  std::int64_t paintedSerial_ = -1;
  engine::Matrix4 paintedToCamera_{0.0f};
  // The mesh renderers on the model, kept while the engine's hierarchy stays as it was.
  std::vector<graphics::MeshRenderer*> meshRenderers_;
  std::uint64_t meshRenderersVersion_ = 0;
  bool meshRenderersFound_ = false;
};

}  // namespace ar
