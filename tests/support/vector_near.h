#pragma once
// Compares vectors component by component, so a failure names the component that is off.

#include <gtest/gtest.h>

#include "platform/engine/math.h"

namespace armod::testing {

inline void ExpectVectorNear(engine::Vector3 expected, engine::Vector3 actual, float tolerance = 1e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << "x";
  EXPECT_NEAR(expected.y, actual.y, tolerance) << "y";
  EXPECT_NEAR(expected.z, actual.z, tolerance) << "z";
}

}  // namespace armod::testing
