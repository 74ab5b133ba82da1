/*
 * Checks the engine's rotation, matrix and distance helpers against small inputs whose results can
 * be worked out by hand. The Euler tests fix the axis directions and the order of the three turns,
 * and the later tests build on that by converting angles to a quaternion and back. Most vector
 * comparisons go through one tolerance helper, because sines and cosines of right angles are not
 * exact in float.
 */
#include "platform/engine/math.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/vector_near.h"

namespace engine {
namespace {

constexpr float kTolerance = 1e-5f;

void ExpectNear(Vector3 expected, Vector3 actual, float tolerance = kTolerance) {
  armod::testing::ExpectVectorNear(expected, actual, tolerance);
}

TEST(MathTest, EulerRotatesAboutEachAxis) {
  struct Case {
    Vector3 euler;
    Vector3 input;
    Vector3 expected;
  };
  const Case cases[] = {
      {{0, 90, 0}, kForward, kRight},  // +90 about Y turns forward into right
      {{0, 90, 0}, kRight, -kForward},   {{90, 0, 0}, kForward, -kUp},  // +90 about X tips forward down
      {{90, 0, 0}, kUp, kForward},       {{0, 0, 90}, kRight, kUp},     // +90 about Z turns right into up
      {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectNear(c.expected, EulerToQuaternion(c.euler) * c.input);
  }
}

TEST(MathTest, EulerAppliesZThenXThenY) {
  // Z 90 takes right to up; X 90 takes up to forward; Y 90 takes forward to right.
  ExpectNear(kRight, EulerToQuaternion({90, 90, 90}) * kRight);
  // Z 90 takes up to -right; X leaves -right alone; Y 90 takes -right to forward.
  ExpectNear(kForward, EulerToQuaternion({90, 90, 90}) * kUp);
}

// Each X here lies within 90 degrees of level (0 to 90 or 270 to 360). Past the poles a second
// triple describes the same rotation, so the original numbers could not be expected back.
TEST(MathTest, QuaternionToEulerRoundTripsInRange) {
  const Vector3 cases[] = {{0, 0, 0},     {10, 20, 30},   {350, 200, 1},   {45, 0, 270},
                           {300, 359, 5}, {89, 120, 240}, {271, 0.5f, 180}};
  for (const Vector3& euler : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << euler.x << "," << euler.y << "," << euler.z);
    ExpectNear(euler, QuaternionToEuler(EulerToQuaternion(euler)), 1e-3f);
  }
}

// Results are reported in 0 to 360, so -10 returns as 350, -90 as 270 and -20 as 340.
TEST(MathTest, QuaternionToEulerWrapsNegativeAngles) {
  ExpectNear({350, 270, 340}, QuaternionToEuler(EulerToQuaternion({-10, -90, -20})), 1e-3f);
}

TEST(MathTest, QuaternionToEulerAtGimbalLockKeepsTheRotation) {
  // At X 90 or 270 the Y and Z turns share one axis, so only their combination survives. With X
  // 90, Y 30 and Z 40 fold into Y -10, that is 350; with X 270 they fold into Y 70.
  for (const Vector3 euler : {Vector3{90, 30, 40}, Vector3{270, 30, 40}}) {
    const Quaternion q = EulerToQuaternion(euler);
    const Vector3 back = QuaternionToEuler(q);
    EXPECT_NEAR(euler.x, back.x, 1e-2f);
    EXPECT_EQ(0.0f, back.z);
    const Quaternion again = EulerToQuaternion(back);
    // The angles differ from the input here, so the rotations are compared by their effect on a
    // vector.
    ExpectNear(q * Vector3(1, 2, 3), again * Vector3(1, 2, 3), 1e-3f);
  }
}

TEST(MathTest, QuaternionToEulerRejectsZeroQuaternion) {
  EXPECT_THAT([&] { QuaternionToEuler(Quaternion(0, 0, 0, 0)); },
              ::testing::ThrowsMessage<std::invalid_argument>(
                  ::testing::HasSubstr("QuaternionToEuler: quaternion must be finite and non-zero")));
}

TEST(MathTest, TrsMatrixScalesThenRotatesThenTranslates) {
  const Matrix4 m = TrsMatrix({10, 0, 0}, EulerToQuaternion({0, 90, 0}), {2, 3, 4});
  // (0,0,1) scaled to (0,0,4), rotated to (4,0,0), moved to (14,0,0).
  ExpectNear({14, 0, 0}, Vector3(m * Vector4(0, 0, 1, 1)));
  // (0,1,0) scales to (0,3,0), which a turn about Y leaves alone, then moves to (10,3,0).
  ExpectNear({10, 3, 0}, Vector3(m * Vector4(0, 1, 0, 1)));
  // (1,0,0) scales to (2,0,0), turns to (0,0,-2), then moves to (10,0,-2).
  ExpectNear({10, 0, -2}, Vector3(m * Vector4(1, 0, 0, 1)));
}

TEST(MathTest, DistanceSquared) {
  // 4 + 9 + 16 = 29; small whole numbers are exact in float, so no tolerance is needed.
  EXPECT_EQ(29.0f, DistanceSquared(Vector3(1, 2, 3), Vector3(3, 5, 7)));
  EXPECT_EQ(25.0f, DistanceSquared(Vector2(0, 0), Vector2(3, 4)));
}

}  // namespace
}  // namespace engine
