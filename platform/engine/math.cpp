#include "platform/engine/math.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <stdexcept>

namespace engine {
namespace {

constexpr double kRadToDeg = 57.295779513082320876798154814105;

float WrapDegrees(double degrees) {
  double wrapped = std::fmod(degrees, 360.0);
  if (wrapped < 0) wrapped += 360.0;
  auto result = static_cast<float>(wrapped);
  // A tiny negative angle wraps to 360 - epsilon, which rounds to 360 in float.
  if (result >= 360.0f) result = 0.0f;
  return result;
}

}  // namespace

Quaternion EulerToQuaternion(Vector3 degrees) {
  const Vector3 radians = glm::radians(degrees);
  const Quaternion qX = glm::angleAxis(radians.x, kRight);
  const Quaternion qY = glm::angleAxis(radians.y, kUp);
  const Quaternion qZ = glm::angleAxis(radians.z, kForward);
  return qY * qX * qZ;
}

Vector3 QuaternionToEuler(Quaternion q) {
  const float lengthSquared = glm::dot(q, q);
  if (!std::isfinite(lengthSquared) || lengthSquared == 0.0f) {
    throw std::invalid_argument("QuaternionToEuler: quaternion must be finite and non-zero");
  }
  // glm matrices are column-major: m[column][row]. R = Ry * Rx * Rz gives
  // row 1 = (cx*sz, cx*cz, -sx) and column 2 = (sy*cx, -sx, cy*cx).
  const glm::dmat3 m = glm::mat3_cast(glm::dquat(q.w, q.x, q.y, q.z) / std::sqrt(double{lengthSquared}));
  const double m10 = m[0][1], m11 = m[1][1], m12 = m[2][1];
  const double cosX = std::sqrt(m10 * m10 + m11 * m11);
  const double x = std::atan2(-m12, cosX);
  double y = 0;
  double z = 0;
  if (cosX > 1e-6) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m10, m11);
  } else {
    // Gimbal lock: only Y - Z (or Y + Z) is defined, so all of it goes to Y.
    y = std::atan2(-m[0][2], m[0][0]);
  }
  return {WrapDegrees(x * kRadToDeg), WrapDegrees(y * kRadToDeg), WrapDegrees(z * kRadToDeg)};
}

Matrix4 TrsMatrix(Vector3 position, Quaternion rotation, Vector3 scale) {
  Matrix4 result = glm::mat4_cast(rotation);
  result[0] *= scale.x;
  result[1] *= scale.y;
  result[2] *= scale.z;
  result[3] = Vector4(position, 1.0f);
  return result;
}

}  // namespace engine
