// Screen points mapped into the camera picture, and the surface tracker placing its target there.

#include "platform/ar/surface_tracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ar/screen_to_image.h"
#include "tests/platform/ar/ar_session_fixture.h"

namespace {

// Holds the camera at the origin, looking straight down at a plane one unit below, and aligns a
// surface tracker's target to a point of the camera picture. ScreenToImage works out that point
// from the frame's camera parameters, so frames have to run first; an earlier align leaves the
// target in place.
class SurfaceTrackerTest : public armod::testing::ArSessionTest {};

TEST_F(SurfaceTrackerTest, ScreenCentreMapsToThePrincipalPointAndTheSurfaceTrackerFollowsIt) {
  sim_.AddHorizontalPlane(-1);
  sim_.SetCameraPose(
      {{0, 0, 0}, glm::angleAxis(glm::radians(90.0f), engine::Vector3(1, 0, 0))});  // looks down
  auto& model = Engine().CreateObject("model");
  auto* surface = session_->Owner().AddComponentWith<ar::SurfaceTracker>(
      [&](ar::SurfaceTracker& s) { s.target = &model; });
  surface->AlignTargetToCameraImagePoint({320, 240});
  EXPECT_EQ(model.GetTransform().Position(), engine::Vector3(0, 0, 0)) << "no tracking object yet";
  StepFrames(2);
  ASSERT_TRUE(session_->FrameCameraParameters());
  const engine::Vector2 image = ar::ScreenToImage({0.5f, 0.5f}, *session_->FrameCameraParameters(), *camera_);
  EXPECT_NEAR(image.x, 320, 1e-3f);
  EXPECT_NEAR(image.y, 240, 1e-3f);
  ASSERT_TRUE(surface->HasTrackingObject());
  surface->AlignTargetToCameraImagePoint(image);
  // The ray through the picture's centre meets the plane at (0, -1, 0).
  EXPECT_NEAR(model.GetTransform().Position().y, -1, 1e-4f);
  EXPECT_NEAR(model.GetTransform().Position().x, 0, 1e-4f);
}

}  // namespace
