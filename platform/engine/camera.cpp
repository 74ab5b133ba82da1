/*
 * Works out a camera's pixel size, aspect and projection afresh on each call, so changes to the
 * target, viewport or transform show at once. Projection gathers the others' results.
 */
#include "platform/engine/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"

namespace engine {

int Camera::PixelWidth() const {
  const RenderSurface* target = targetTexture.Get();
  const int full = target != nullptr ? target->Width() : GetEngine().GetScreen().Width();
  // A 1920 wide target with rect.width 0.5 gives 960; widths outside 0..1 are clamped first.
  return static_cast<int>(std::lround(full * std::clamp(rect.width, 0.0f, 1.0f)));
}
int Camera::PixelHeight() const {
  const RenderSurface* target = targetTexture.Get();
  const int full = target != nullptr ? target->Height() : GetEngine().GetScreen().Height();
  return static_cast<int>(std::lround(full * std::clamp(rect.height, 0.0f, 1.0f)));
}

float Camera::Aspect() const {
  if (aspect_) return *aspect_;
  const int height = PixelHeight();
  // A viewport of no height gets aspect 1 instead of a division by zero.
  return height > 0 ? static_cast<float>(PixelWidth()) / static_cast<float>(height) : 1.0f;
}

CameraProjection Camera::Projection() const {
  CameraProjection p;
  const Transform& t = GetTransform();
  // Scale is fixed at one, so the object's own scale does not enter the camera matrix.
  p.cameraToWorld = TrsMatrix(t.Position(), t.Rotation(), Vector3(1));
  p.fieldOfView = fieldOfView;
  p.nearClip = nearClipPlane;
  p.farClip = farClipPlane;
  p.aspect = Aspect();
  p.pixelSize = Vector2(static_cast<float>(PixelWidth()), static_cast<float>(PixelHeight()));
  return p;
}

}  // namespace engine
