#pragma once
// A perspective camera looking along its object's +Z, with the screen's aspect unless one is set. What it
// draws: the objects on the layers of its culling mask, into its viewport of the screen or into a target
// texture, after clearing as its clear flags say.

#include <optional>

#include "platform/engine/color.h"
#include "platform/engine/geometry.h"
#include "platform/engine/ref.h"
#include "platform/engine/render_surface.h"
#include "platform/engine/script.h"

namespace engine {

enum class CameraClearFlags {
  Skybox,      // no sky is drawn: cleared to the background colour, as SolidColor
  SolidColor,  // colour and depth cleared
  Depth,       // only depth cleared, so this camera draws over the cameras before it
  Nothing,     // nothing cleared
};

// A part of the camera's target in viewport coordinates (0..1, origin lower left).
struct ViewportRect {
  float x = 0;
  float y = 0;
  float width = 1;
  float height = 1;
  friend bool operator==(const ViewportRect&, const ViewportRect&) = default;
};

class Camera : public Script {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;  // cameras render in increasing depth
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
  ViewportRect rect;
  int cullingMask = -1;  // bit N set draws the objects of layer N
  // Drawn into instead of the screen when set.
  Ref<RenderSurface> targetTexture;

  template <class V>
  void Fields(V& v) {
    v("targetTexture", targetTexture);
  }

  float Aspect() const;
  void SetAspect(std::optional<float> aspect) { aspect_ = aspect; }
  // The size of what the camera draws: its viewport of the target texture, or of the screen.
  int PixelWidth() const;
  int PixelHeight() const;

  CameraProjection Projection() const;
  Ray ScreenPointToRay(Vector2 pixels) const { return engine::ScreenPointToRay(Projection(), pixels); }
  Ray ScreenPointToRay(Vector3 pixels) const { return ScreenPointToRay(Vector2(pixels)); }
  Ray ViewportPointToRay(Vector2 viewport) const {
    return engine::ViewportPointToRay(Projection(), viewport);
  }
  Vector3 WorldToViewportPoint(Vector3 world) const {
    return engine::WorldToViewportPoint(Projection(), world);
  }
  Vector3 WorldToScreenPoint(Vector3 world) const { return engine::WorldToScreenPoint(Projection(), world); }
  Vector3 ViewportToWorldPoint(Vector3 viewport) const {
    return engine::ViewportToWorldPoint(Projection(), viewport);
  }
  Vector2 ScreenToViewportPoint(Vector2 pixels) const {
    return engine::ScreenToViewportPoint(Projection(), pixels);
  }
  Matrix4 ProjectionMatrix() const { return engine::ProjectionMatrix(Projection()); }
  Matrix4 WorldToCameraMatrix() const { return engine::WorldToCameraMatrix(Projection()); }

 private:
  std::optional<float> aspect_;
};

}  // namespace engine
