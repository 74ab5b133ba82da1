#pragma once

// Vector, quaternion and matrix types of the engine plus the few conversions every module needs.

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

// World axes: Y up, left-handed, a camera looks along its own +Z.
inline constexpr Vector3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 kRight{1.0f, 0.0f, 0.0f};

// Euler angles in degrees, applied about Z, then X, then Y: q = qY * qX * qZ.
Quaternion EulerToQuaternion(Vector3 degrees);

// Inverse of EulerToQuaternion; each angle in [0, 360). At gimbal lock (X = +-90) Z is reported as 0.
// Throws std::invalid_argument for a zero or non-finite quaternion.
Vector3 QuaternionToEuler(Quaternion q);

// Translation * rotation * scale, i.e. scale is applied first.
Matrix4 TrsMatrix(Vector3 position, Quaternion rotation, Vector3 scale);

inline float DistanceSquared(Vector3 a, Vector3 b) {
  const Vector3 d = a - b;
  return glm::dot(d, d);
}

inline float DistanceSquared(Vector2 a, Vector2 b) {
  const Vector2 d = a - b;
  return glm::dot(d, d);
}

}  // namespace engine
