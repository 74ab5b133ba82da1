#pragma once
// Turns each new camera picture of the device into a texture, shown by a material, and announces it. With a
// render camera on its object, the picture is also drawn behind that camera's scene, and the material shows
// the part of it that fills that camera's view without stretching.

#include <cstdint>
#include <memory>

#include "platform/ar/image.h"
#include "platform/assets/material.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/script.h"

namespace ar {

class CameraImageRenderer : public engine::Script {
 public:
  CameraImageRenderer();
  // Its texture and material are its own: a copy makes new ones.
  CameraImageRenderer(const CameraImageRenderer& other);

  // Raised once per camera picture with the material that shows it and the picture's size in pixels.
  engine::Event<CameraImageRenderer, engine::Ref<assets::Material>, engine::Vector2> FrameUpdate;

  assets::Material& Material() const { return *material_; }
  // The latest camera picture; none before the first.
  assets::Texture2D* Texture() const { return texture_.get(); }
  // The latest camera picture as the package's RGB888 image.
  const Image& Picture() const { return picture_; }
  engine::Vector2 PictureSize() const;
  // Counts the camera pictures taken so far; a new value means a new picture. A picture with the same
  // pixels as the one before is not a new one.
  std::int64_t PictureSerial() const { return pictureSerial_; }

  // A front camera's pictures: shown mirrored left to right, as the user sees themselves in a mirror (the
  // material gets the mirror effect, the picture behind the camera is flipped). The pictures themselves,
  // which recognition reads, stay as the camera took them.
  bool mirrored = false;

  template <class V>
  void Fields(V& v) {
    v("FrameUpdate", FrameUpdate);
  }

  // Called by the package once per camera picture. A `serial` other than 0 numbers the picture: one with
  // the number of the picture taken last is the same picture, whose pixels are not compared.
  void UpdatePicture(const Image& picture, std::uint64_t serial = 0);

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  void ShowBehindCamera(const assets::Texture2D* picture);

  std::unique_ptr<assets::Material> material_;
  std::unique_ptr<assets::Texture2D> texture_;
  Image picture_;
  std::int64_t pictureSerial_ = 0;
  std::uint64_t takenSerial_ = 0;
};

}  // namespace ar
