#pragma once

// Rays, planes and the pure perspective-camera projection maths (no object model involved).

#include "platform/engine/math.h"

namespace engine {

struct Ray {
  Vector3 origin{0.0f};
  Vector3 direction{0.0f, 0.0f, 1.0f};  // unit length; distances along the ray are in world units

  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// The set of points p with dot(normal, p) + distance == 0.
struct Plane {
  Vector3 normal;  // unit length
  float distance;

  // Both throw std::invalid_argument for a zero or non-finite normal.
  Plane(Vector3 inNormal, Vector3 inPoint);
  Plane(Vector3 inNormal, float d);

  // True with `enter` = distance along the ray when the plane is hit at or in front of the origin.
  // A parallel ray gives false with enter 0; a hit behind gives false with the negative enter.
  bool Raycast(const Ray& ray, float& enter) const;

  // Signed: positive on the side the normal points to.
  float GetDistanceToPoint(Vector3 point) const;
};

// Camera space is left-handed with the camera looking along +Z, so no axis flip happens between the
// camera's world transform and the projection.
struct CameraProjection {
  Matrix4 cameraToWorld{1.0f};  // the camera's world TRS matrix without scale
  float fieldOfView = 60;       // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  float aspect = 1;      // width / height
  Vector2 pixelSize{0};  // screen width, height in pixels
};

// All functions below throw std::invalid_argument naming themselves when the camera is unusable:
// field of view outside (0, 180), nearClip <= 0, farClip <= nearClip, aspect <= 0, and for the
// screen-pixel functions a pixel size that is not positive.

// Left-handed perspective, clip-space depth -1 (near) .. 1 (far).
Matrix4 ProjectionMatrix(const CameraProjection& camera);
Matrix4 WorldToCameraMatrix(const CameraProjection& camera);

// Origin on the near plane, unit direction from the camera position through the viewport point.
Ray ViewportPointToRay(const CameraProjection& camera, Vector2 viewport);
Ray ScreenPointToRay(const CameraProjection& camera, Vector2 pixels);

// x, y in viewport units; z is the distance in front of the camera along its forward axis (negative
// behind). Throws std::domain_error for a point in the camera's own plane (z == 0), which has no
// projection.
Vector3 WorldToViewportPoint(const CameraProjection& camera, Vector3 world);
// As WorldToViewportPoint with x, y in pixels.
Vector3 WorldToScreenPoint(const CameraProjection& camera, Vector3 world);

Vector2 ScreenToViewportPoint(const CameraProjection& camera, Vector2 pixels);
Vector2 ViewportToScreenPoint(const CameraProjection& camera, Vector2 viewport);

// viewportAndDepth.z is the distance in front of the camera along its forward axis.
Vector3 ViewportToWorldPoint(const CameraProjection& camera, Vector3 viewportAndDepth);
// As ViewportToWorldPoint with x, y in pixels.
Vector3 ScreenToWorldPoint(const CameraProjection& camera, Vector3 pixelsAndDepth);

}  // namespace engine
