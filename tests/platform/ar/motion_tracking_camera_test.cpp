// The motion tracking device: created after its delay, hit tests against the planes it finds.

#include "platform/ar/motion_tracking_camera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/ar/ar_session_fixture.h"

namespace {

// Adds a motion tracking component to the session and checks when its device appears and what its
// hit tests return. The simulator is told about the device and the planes before the component is
// added. Until a device exists, hit tests return nothing, even with a plane in view.
class MotionTrackingCameraTest : public armod::testing::ArSessionTest {};

TEST_F(MotionTrackingCameraTest, MotionTrackingDeviceAppearsAfterItsDelayAndHitsPlanesAtTheirHeight) {
  sim_.SetMotionDevice(ar::MotionTrackingDeviceType::ARCore, 2);
  sim_.AddHorizontalPlane(-1.5f);
  sim_.SetCameraPose(
      {{0, 0, 0}, glm::angleAxis(glm::radians(45.0f), engine::Vector3(1, 0, 0))});  // looks down 45
  auto* motion = session_->Owner().AddComponent<ar::MotionTrackingCamera>();
  int created = 0;
  const auto deviceCreatedConnection = motion->DeviceCreated.Connect([&] { ++created; });
  // The delay is set to 2: after two frames there is no device yet, after four there is.
  StepFrames(2);
  EXPECT_FALSE(motion->Device());
  EXPECT_TRUE(motion->HitTestAgainstHorizontalPlane({0.5f, 0.5f}).empty());
  StepFrames(2);
  ASSERT_TRUE(motion->Device());
  EXPECT_EQ(motion->Device()->type, ar::MotionTrackingDeviceType::ARCore);
  EXPECT_EQ(created, 1);
  const auto hits = motion->HitTestAgainstHorizontalPlane({0.5f, 0.5f});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].x, 0, 1e-4f);
  EXPECT_NEAR(hits[0].y, -1.5f, 1e-4f);
  // At 45 degrees the view ray goes as far forward as it goes down, 1.5 each.
  EXPECT_NEAR(hits[0].z, 1.5f, 1e-4f) << "45 degrees down from 1.5 above the plane";
  EXPECT_TRUE(motion->HitTestAgainstHorizontalPlane({0.5f, 1.0f}).size() <= 1);
}

TEST_F(MotionTrackingCameraTest, AnUnsupportedMotionDeviceIsNeverCreated) {
  sim_.SetMotionDeviceUnsupported();
  sim_.AddHorizontalPlane(-1.5f);
  auto* motion = session_->Owner().AddComponent<ar::MotionTrackingCamera>();
  // Far more frames than the delay used in the test above.
  StepFrames(30);
  EXPECT_FALSE(motion->Device());
  EXPECT_TRUE(motion->HitTestAgainstHorizontalPlane({0.5f, 0.2f}).empty());
}

}  // namespace
