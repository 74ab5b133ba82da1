/*
 * Computes ray and plane intersections and converts points between world, viewport and pixel space
 * for a perspective camera. The pixel functions check pixelSize, then divide or multiply by it
 * around the viewport functions, which hold the projection maths. Those work in camera space,
 * where x and y at a given depth follow from the field of view and aspect.
 */
#include "platform/engine/geometry.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

Vector3 UnitNormal(Vector3 normal) {
  const float length = glm::length(normal);
  // A NaN or infinite component makes the length non-finite, so this one test covers all three
  // components.
  if (!std::isfinite(length) || length == 0.0f) {
    throw std::invalid_argument("Plane: normal must be finite and non-zero");
  }
  return normal / length;
}

void CheckCamera(const CameraProjection& camera, const char* function) {
  const auto fail = [function](const char* condition) {
    throw std::invalid_argument(std::string(function) + ": camera needs " + condition);
  };
  // The conditions are written as negated comparisons because NaN makes every comparison false,
  // and so it is rejected here too.
  if (!(camera.fieldOfView > 0 && camera.fieldOfView < 180)) fail("0 < fieldOfView < 180");
  if (!(camera.nearClip > 0)) fail("nearClip > 0");
  if (!(camera.farClip > camera.nearClip)) fail("farClip > nearClip");
  if (!(camera.aspect > 0 && std::isfinite(camera.aspect))) fail("a finite aspect > 0");
}

void CheckPixels(const CameraProjection& camera, const char* function) {
  if (!(camera.pixelSize.x > 0 && camera.pixelSize.y > 0)) {
    throw std::invalid_argument(std::string(function) + ": camera needs pixelSize > 0");
  }
}

// Camera-space x and y of a viewport point at unit depth.
Vector2 ViewportToUnitDepth(const CameraProjection& camera, Vector2 viewport) {
  const float tanHalfHeight = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  // Viewport 0..1 becomes -1..1, then is scaled to the half size of the view. With a 90 degree
  // field of view and aspect 2, viewport (1, 0.5) gives (2, 0).
  return {(viewport.x * 2 - 1) * tanHalfHeight * camera.aspect, (viewport.y * 2 - 1) * tanHalfHeight};
}

Vector3 TransformPoint(const Matrix4& m, Vector3 p) {
  return Vector3(m * Vector4(p, 1.0f));
}

}  // namespace

// Relies on `normal` being declared before `distance`: it is initialised first, so the dot product
// uses the unit normal.
Plane::Plane(Vector3 inNormal, Vector3 inPoint)
    : normal(UnitNormal(inNormal)), distance(-glm::dot(normal, inPoint)) {}

// Only the normal is rescaled; `d` is stored as given.
Plane::Plane(Vector3 inNormal, float d) : normal(UnitNormal(inNormal)), distance(d) {}

bool Plane::Raycast(const Ray& ray, float& enter) const {
  const float alongNormal = glm::dot(ray.direction, normal);
  if (alongNormal == 0.0f) {
    enter = 0;
    return false;
  }
  // From height 5 straight down onto the plane y = 0 with an upward normal, this is -5 / -1 = 5.
  enter = -GetDistanceToPoint(ray.origin) / alongNormal;
  return enter >= 0;
}

float Plane::GetDistanceToPoint(Vector3 point) const {
  return glm::dot(normal, point) + distance;
}

Matrix4 ProjectionMatrix(const CameraProjection& camera) {
  CheckCamera(camera, "ProjectionMatrix");
  return glm::perspectiveLH_NO(glm::radians(camera.fieldOfView), camera.aspect, camera.nearClip,
                               camera.farClip);
}

Matrix4 WorldToCameraMatrix(const CameraProjection& camera) {
  return glm::inverse(camera.cameraToWorld);
}

Ray ViewportPointToRay(const CameraProjection& camera, Vector2 viewport) {
  CheckCamera(camera, "ViewportPointToRay");
  const Vector3 local(ViewportToUnitDepth(camera, viewport), 1.0f);
  Ray ray;
  ray.origin = TransformPoint(camera.cameraToWorld, local * camera.nearClip);
  // The 3x3 part leaves out the translation, which must not affect a direction.
  ray.direction = glm::normalize(glm::mat3(camera.cameraToWorld) * local);
  return ray;
}

Ray ScreenPointToRay(const CameraProjection& camera, Vector2 pixels) {
  CheckPixels(camera, "ScreenPointToRay");
  // `aspect` is not derived from pixelSize; the caller has to keep the two in agreement.
  return ViewportPointToRay(camera, pixels / camera.pixelSize);
}

Vector3 WorldToViewportPoint(const CameraProjection& camera, Vector3 world) {
  CheckCamera(camera, "WorldToViewportPoint");
  const Vector3 local = TransformPoint(WorldToCameraMatrix(camera), world);
  // Caught before the divisions by depth below.
  if (local.z == 0.0f) {
    throw std::domain_error("WorldToViewportPoint: point lies in the camera plane (depth 0)");
  }
  const float tanHalfHeight = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  // With a 90 degree field of view and aspect 1, a point at x = 1 and depth 2 gives 0.5 here and
  // viewport x 0.75.
  const float ndcX = local.x / (local.z * tanHalfHeight * camera.aspect);
  const float ndcY = local.y / (local.z * tanHalfHeight);
  return {(ndcX + 1) * 0.5f, (ndcY + 1) * 0.5f, local.z};
}

Vector3 WorldToScreenPoint(const CameraProjection& camera, Vector3 world) {
  CheckPixels(camera, "WorldToScreenPoint");
  const Vector3 viewport = WorldToViewportPoint(camera, world);
  return {Vector2(viewport) * camera.pixelSize, viewport.z};
}

Vector2 ScreenToViewportPoint(const CameraProjection& camera, Vector2 pixels) {
  CheckPixels(camera, "ScreenToViewportPoint");
  return pixels / camera.pixelSize;
}

Vector2 ViewportToScreenPoint(const CameraProjection& camera, Vector2 viewport) {
  CheckPixels(camera, "ViewportToScreenPoint");
  return viewport * camera.pixelSize;
}

Vector3 ViewportToWorldPoint(const CameraProjection& camera, Vector3 viewportAndDepth) {
  CheckCamera(camera, "ViewportToWorldPoint");
  const float depth = viewportAndDepth.z;
  // The offset grows in proportion to depth, which undoes the division in WorldToViewportPoint:
  // 0.75 at depth 2 gives 0.5 * 2 = 1.
  const Vector3 local(ViewportToUnitDepth(camera, Vector2(viewportAndDepth)) * depth, depth);
  return TransformPoint(camera.cameraToWorld, local);
}

Vector3 ScreenToWorldPoint(const CameraProjection& camera, Vector3 pixelsAndDepth) {
  CheckPixels(camera, "ScreenToWorldPoint");
  // Only x and y are scaled; the depth stays in world units.
  return ViewportToWorldPoint(camera, {Vector2(pixelsAndDepth) / camera.pixelSize, pixelsAndDepth.z});
}

}  // namespace engine
