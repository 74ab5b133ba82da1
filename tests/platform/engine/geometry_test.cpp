/*
 * Checks rays, planes and the camera conversions between world, camera, viewport and screen space.
 * Expected values are worked out by hand from simple poses, mostly a 90 degree field of view where
 * the tangent of the half angle is 1, and the functions are also checked against each other by
 * round trips. Viewport coordinates run from 0 to 1 and screen coordinates in pixels, both from
 * the lower left, with z carrying the depth along the camera's forward axis. The last test fixes
 * which cameras and points are refused, and with which message.
 */
#include "platform/engine/geometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "tests/support/vector_near.h"

namespace engine {
namespace {

constexpr float kTolerance = 1e-4f;

void ExpectNear(Vector3 expected, Vector3 actual, float tolerance = kTolerance) {
  armod::testing::ExpectVectorNear(expected, actual, tolerance);
}

// Builds a camera of scale 1 whose image is 200 pixels high, so aspect 2 gives 400 x 200. The far
// clip keeps its default; tests that depend on it set it themselves.
CameraProjection Camera(Vector3 position, Vector3 euler, float fieldOfView, float aspect) {
  CameraProjection camera;
  camera.cameraToWorld = TrsMatrix(position, EulerToQuaternion(euler), Vector3(1));
  camera.fieldOfView = fieldOfView;
  camera.aspect = aspect;
  camera.nearClip = 0.5f;
  camera.pixelSize = {200 * aspect, 200};
  return camera;
}

TEST(GeometryTest, RayGetPoint) {
  const Ray ray{{1, 2, 3}, {0, 0, 1}};
  ExpectNear({1, 2, 8}, ray.GetPoint(5));
}

TEST(GeometryTest, PlaneFromPointNormalisesAndSignsDistance) {
  // The normal (0, 2, 0) is scaled to length 1 and the distance is minus its dot product with the
  // point, here -3. A point at height 5 is then 5 - 3 = 2 in front, and one at -1 is 4 behind.
  const Plane plane({0, 2, 0}, Vector3{5, 3, -7});
  ExpectNear({0, 1, 0}, plane.normal);
  EXPECT_FLOAT_EQ(-3.0f, plane.distance);
  EXPECT_FLOAT_EQ(2.0f, plane.GetDistanceToPoint({100, 5, 100}));
  EXPECT_FLOAT_EQ(-4.0f, plane.GetDistanceToPoint({0, -1, 0}));
  // A distance passed directly is kept as given; it is not divided by the length 4 of the normal.
  EXPECT_FLOAT_EQ(0.5f, Plane({0, 0, -4}, 0.5f).distance);
}

TEST(GeometryTest, PlaneRejectsZeroNormal) {
  EXPECT_THAT([&] { Plane(Vector3(0), Vector3(1)); },
              ::testing::ThrowsMessage<std::invalid_argument>(
                  ::testing::HasSubstr("Plane: normal must be finite and non-zero")));
  EXPECT_THAT([&] { Plane(Vector3(0), 1.0f); },
              ::testing::ThrowsMessage<std::invalid_argument>(
                  ::testing::HasSubstr("Plane: normal must be finite and non-zero")));
}

TEST(GeometryTest, PlaneRaycast) {
  // The plane lies at y = -2, so its stored distance is 2. The ray parameter is -(dot(normal,
  // origin) + distance) / dot(normal, direction): straight down from y = 3 gives -(3 + 2) / -1 =
  // 5. A ray pointing away still reports its negative parameter, -5, along with false, and a
  // parallel ray reports 0.
  const Plane ground(kUp, Vector3(0, -2, 0));
  struct Case {
    const char* name;
    Ray ray;
    bool hit;
    float enter;
  };
  const float diagonal = std::sqrt(0.5f);
  const Case cases[] = {
      {"straight down", {{0, 3, 0}, {0, -1, 0}}, true, 5},
      {"diagonal down", {{0, 0, 0}, {diagonal, -diagonal, 0}}, true, 2 * std::sqrt(2.0f)},
      {"origin on plane", {{4, -2, 4}, {0, -1, 0}}, true, 0},
      {"pointing away", {{0, 3, 0}, {0, 1, 0}}, false, -5},
      {"parallel", {{0, 3, 0}, {1, 0, 0}}, false, 0},
      {"from below", {{0, -6, 0}, {0, 1, 0}}, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value that no case expects, so a Raycast that leaves it unwritten fails, on a
    // miss as well as on a hit.
    float enter = 123;
    EXPECT_EQ(c.hit, ground.Raycast(c.ray, enter));
    EXPECT_NEAR(c.enter, enter, kTolerance);
  }
}

TEST(GeometryTest, ProjectionMatrixIsLeftHandedWithDepthMinusOneToOne) {
  CameraProjection camera = Camera({0, 0, 0}, {0, 0, 0}, 90, 2);
  camera.nearClip = 1;
  camera.farClip = 11;
  const Matrix4 projection = ProjectionMatrix(camera);
  // Projects a point and divides by w, which is the depth in front of the camera. With near 1 and
  // far 11, clip z is 1.2 * z - 2.2, so depth 1 gives -1 / 1 = -1 and depth 11 gives 11 / 11 = 1.
  const auto ndc = [&](Vector3 p) {
    const Vector4 clip = projection * Vector4(p, 1);
    return Vector3(clip) / clip.w;
  };
  ExpectNear({0, 0, -1}, ndc({0, 0, 1}));
  ExpectNear({0, 0, 1}, ndc({0, 0, 11}));
  ExpectNear({1, 1, 1}, ndc({22, 11, 11}));  // tan(45) = 1, x widened by aspect 2
  // Viewport position from the matrix agrees with WorldToViewportPoint.
  const Vector3 world(3, -1, 4);
  // The point (3, -1, 4) has normalised x = 3 / (4 * 2) = 0.375 and y = -1 / 4 = -0.25. Mapping
  // -1..1 to 0..1 gives the viewport position (0.6875, 0.375).
  const Vector3 viewport = WorldToViewportPoint(camera, world);
  EXPECT_NEAR((ndc(world).x + 1) / 2, viewport.x, kTolerance);
  EXPECT_NEAR((ndc(world).y + 1) / 2, viewport.y, kTolerance);
}

TEST(GeometryTest, WorldToCameraMatrixInvertsCameraPose) {
  const CameraProjection camera = Camera({1, 2, 3}, {0, 90, 0}, 60, 1);
  const Matrix4 worldToCamera = WorldToCameraMatrix(camera);
  // The camera looks along world +X, so a point 5 ahead is at camera-space (0,0,5).
  ExpectNear({0, 0, 5}, Vector3(worldToCamera * Vector4(6, 2, 3, 1)));
  // A turn about the vertical axis leaves up unchanged, so one unit above the camera stays (0, 1,
  // 0).
  ExpectNear({0, 1, 0}, Vector3(worldToCamera * Vector4(1, 3, 3, 1)));
}

TEST(GeometryTest, ViewportPointToRay) {
  struct Case {
    const char* name;
    CameraProjection camera;
    Vector2 viewport;
    Vector3 direction;
  };
  // Viewport x = 1 is the right edge, one half-width from the centre: (1, 0, 1) at 90 degrees, or
  // (2, 0, 1) once aspect 2 widens it. Turned to +X, the camera's right side points along -Z,
  // which gives (1, 0, -1).
  const Case cases[] = {
      {"centre", Camera({0, 0, 0}, {0, 0, 0}, 90, 1), {0.5f, 0.5f}, {0, 0, 1}},
      {"right edge", Camera({0, 0, 0}, {0, 0, 0}, 90, 1), {1, 0.5f}, glm::normalize(Vector3(1, 0, 1))},
      {"lower left", Camera({0, 0, 0}, {0, 0, 0}, 90, 1), {0, 0}, glm::normalize(Vector3(-1, -1, 1))},
      {"wide right", Camera({0, 0, 0}, {0, 0, 0}, 90, 2), {1, 0.5f}, glm::normalize(Vector3(2, 0, 1))},
      {"turned to +X", Camera({0, 0, 0}, {0, 90, 0}, 60, 1), {0.5f, 0.5f}, {1, 0, 0}},
      {"turned, right edge",
       Camera({5, 0, 0}, {0, 90, 0}, 90, 1),
       {1, 0.5f},
       glm::normalize(Vector3(1, 0, -1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ray ray = ViewportPointToRay(c.camera, c.viewport);
    ExpectNear(c.direction, ray.direction);
    // The origin is on the near plane, on the line from the camera through the point.
    const Vector3 position(c.camera.cameraToWorld[3]);
    // The third and fourth columns of the pose hold the forward axis and the position. Forward has
    // length 1 here because the cameras are built with scale 1.
    const Vector3 forward(c.camera.cameraToWorld[2]);
    // The near clip is measured along forward, not along the ray. At the right edge of a 90 degree
    // view the origin is therefore about 0.707 from the camera, yet 0.5 deep.
    EXPECT_NEAR(c.camera.nearClip, glm::dot(ray.origin - position, forward), kTolerance);
    ExpectNear(ray.direction, glm::normalize(ray.origin - position));
  }
}

TEST(GeometryTest, ScreenPointToRayUsesLowerLeftPixelOrigin) {
  const CameraProjection camera = Camera({0, 0, 0}, {0, 0, 0}, 90, 2);  // 400 x 200 pixels
  // Pixel (0, 0) is viewport (0, 0), which is -1 on both axes, and aspect 2 stretches x to -2.
  ExpectNear(glm::normalize(Vector3(-2, -1, 1)), ScreenPointToRay(camera, {0, 0}).direction);
  ExpectNear(glm::normalize(Vector3(2, 1, 1)), ScreenPointToRay(camera, {400, 200}).direction);
  ExpectNear({0, 0, 1}, ScreenPointToRay(camera, {200, 100}).direction);
}

TEST(GeometryTest, WorldToViewportAndScreenPoint) {
  struct Case {
    const char* name;
    CameraProjection camera;
    Vector3 world;
    Vector3 viewport;
  };
  // In "upper quarter", x is 5 / (4 * 2) = 0.625, which maps to 0.8125, and y is 2 / 4 = 0.5,
  // which maps to 0.75. The depth keeps its sign, so a point behind the camera is reported with -3
  // instead of being refused.
  const Case cases[] = {
      {"ahead", Camera({0, 0, 0}, {0, 0, 0}, 90, 1), {0, 0, 10}, {0.5f, 0.5f, 10}},
      {"right edge", Camera({0, 0, 0}, {0, 0, 0}, 90, 1), {10, 0, 10}, {1, 0.5f, 10}},
      {"upper quarter", Camera({0, 0, 0}, {0, 0, 0}, 90, 2), {5, 2, 4}, {0.8125f, 0.75f, 4}},
      {"behind", Camera({0, 0, 0}, {0, 0, 0}, 90, 1), {0, 0, -3}, {0.5f, 0.5f, -3}},
      {"turned to +X", Camera({1, 0, 0}, {0, 90, 0}, 90, 1), {11, 0, 0}, {0.5f, 0.5f, 10}},
      {"turned, left edge", Camera({1, 0, 0}, {0, 90, 0}, 90, 1), {11, 0, 10}, {0, 0.5f, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(c.viewport, WorldToViewportPoint(c.camera, c.world));
    const Vector2 pixels = Vector2(c.viewport) * c.camera.pixelSize;
    // The tolerance is wider because pixel values run into the hundreds, which magnifies rounding.
    ExpectNear({pixels, c.viewport.z}, WorldToScreenPoint(c.camera, c.world), 1e-2f);
  }
}

TEST(GeometryTest, ViewportWorldAndScreenRoundTrips) {
  // Turned about all three axes and off the origin, so a swapped axis or a wrong rotation order
  // cannot cancel out unnoticed.
  const CameraProjection camera = Camera({1, -2, 3}, {20, 130, 10}, 60, 1.5f);
  const Vector3 viewportPoints[] = {{0.5f, 0.5f, 1}, {0, 0, 7}, {1, 1, 0.5f}, {0.25f, 0.9f, 100}};
  for (const Vector3& viewport : viewportPoints) {
    SCOPED_TRACE(testing::Message() << viewport.x << "," << viewport.y << "," << viewport.z);
    const Vector3 world = ViewportToWorldPoint(camera, viewport);
    ExpectNear(viewport, WorldToViewportPoint(camera, world), 1e-3f);
    // The world point lies on the viewport ray.
    const Ray ray = ViewportPointToRay(camera, Vector2(viewport));
    const Vector3 toWorld = world - ray.origin;
    // The direction is scaled up instead of normalising toWorld, because the point at depth 0.5
    // lies on the near plane and coincides with the ray origin, leaving a vector of about zero
    // length.
    ExpectNear(ray.direction * glm::length(toWorld), toWorld, 1e-3f);
    const Vector3 screen(ViewportToScreenPoint(camera, Vector2(viewport)), viewport.z);
    ExpectNear(world, ScreenToWorldPoint(camera, screen), 1e-3f);
    ExpectNear(viewport, Vector3(ScreenToViewportPoint(camera, Vector2(screen)), viewport.z));
  }
}

TEST(GeometryTest, RejectsUnusableCamera) {
  const CameraProjection good = Camera({0, 0, 0}, {0, 0, 0}, 60, 1);
  struct Case {
    const char* name;
    CameraProjection camera;
    const char* fault;
  };
  // Each case starts as a copy of the good camera and has one field spoiled below, so the message
  // can only come from that field. The limits are strict: 180 degrees and a far clip equal to the
  // near clip are both refused.
  Case cases[] = {{"fov 0", good, "0 < fieldOfView < 180"},
                  {"fov 180", good, "0 < fieldOfView < 180"},
                  {"near 0", good, "nearClip > 0"},
                  {"far <= near", good, "farClip > nearClip"},
                  {"aspect 0", good, "a finite aspect > 0"}};
  cases[0].camera.fieldOfView = 0;
  cases[1].camera.fieldOfView = 180;
  cases[2].camera.nearClip = 0;
  cases[3].camera.farClip = cases[3].camera.nearClip;
  cases[4].camera.aspect = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message begins with the function that was called, so the same fault is expected under
    // four different names.
    EXPECT_THAT([&] { ProjectionMatrix(c.camera); },
                ::testing::ThrowsMessage<std::invalid_argument>(
                    ::testing::HasSubstr(std::string("ProjectionMatrix: camera needs ") + c.fault)));
    EXPECT_THAT(
        [&] {
          ViewportPointToRay(c.camera, {0.5f, 0.5f});
        },
        ::testing::ThrowsMessage<std::invalid_argument>(
            ::testing::HasSubstr(std::string("ViewportPointToRay: camera needs ") + c.fault)));
    EXPECT_THAT(
        [&] {
          WorldToViewportPoint(c.camera, {0, 0, 1});
        },
        ::testing::ThrowsMessage<std::invalid_argument>(
            ::testing::HasSubstr(std::string("WorldToViewportPoint: camera needs ") + c.fault)));
    EXPECT_THAT(
        [&] {
          ViewportToWorldPoint(c.camera, {0, 0, 1});
        },
        ::testing::ThrowsMessage<std::invalid_argument>(
            ::testing::HasSubstr(std::string("ViewportToWorldPoint: camera needs ") + c.fault)));
  }
  CameraProjection noPixels = good;
  // One zero side is enough to refuse the size, even with the other at 100.
  noPixels.pixelSize = {0, 100};
  EXPECT_THAT(
      [&] {
        ScreenPointToRay(noPixels, {1, 1});
      },
      ::testing::ThrowsMessage<std::invalid_argument>(
          ::testing::HasSubstr("ScreenPointToRay: camera needs pixelSize > 0")));
  EXPECT_THAT(
      [&] {
        ScreenToViewportPoint(noPixels, {1, 1});
      },
      ::testing::ThrowsMessage<std::invalid_argument>(
          ::testing::HasSubstr("ScreenToViewportPoint: camera needs pixelSize > 0")));
  // The camera is good and the point is at fault, hence domain_error instead of invalid_argument.
  // Depth 0 would mean dividing by zero.
  EXPECT_THAT(
      [&] {
        WorldToViewportPoint(good, {3, 3, 0});
      },
      ::testing::ThrowsMessage<std::domain_error>(
          ::testing::HasSubstr("WorldToViewportPoint: point lies in the camera plane (depth 0)")));
}

}  // namespace
}  // namespace engine
