#pragma once
// A perspective camera looking along its object's +Z, with the screen's aspect unless one is set.

#include <optional>

#include "platform/engine/geometry.h"
#include "platform/engine/script.h"

namespace engine {

class Camera : public Script {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;  // cameras render in increasing depth

  float Aspect() const;
  void SetAspect(std::optional<float> aspect) { aspect_ = aspect; }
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
