// The device's camera motion from a camera video's pixels: a video of a camera moving through a textured
// room played as the device camera, its pose, tracking status and floor taken from motion tracking.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ar/camera_motion_tracking.h"
#include "platform/ar/image_convert.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/textured_room.h"
#include "platform/media/video_writer.h"
#include "tests/support/engine_fixture.h"

namespace {

// A camera 1.4 m over the floor of the test room stepping sideways for two seconds, as a 30 fps video.
void WriteRoomVideo(const std::string& path) {
  std::ifstream in(std::string(ARMOD_TEST_DATA_DIR) + "/rooms/living_room.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ar::sim::RoomScene scene = ar::sim::ReadRoomScene(text, std::string(ARMOD_TEST_DATA_DIR) + "/rooms");
  ar::sim::DeviceSimulator camera;
  camera.SetRoom(std::make_shared<const ar::sim::TexturedRoom>(scene.room));
  camera.SetImageSize(640, 480);
  camera.SetCameraPath(ar::sim::SamplePath(
      {{0, {1.2f, 1.4f, 1.0f}, {1.6f, 0.0f, 2.6f}}, {2, {2.4f, 1.4f, 1.1f}, {2.4f, 0.0f, 2.8f}}}, 30));
  media::QuietenLibraryLog();
  media::VideoWriter writer(path, 640, 480, 30);
  ar::Image picture;
  for (int i = 0; i <= 60; ++i) {
    camera.BeginFrame(i, ar::ViewInfo{60, 4.0f / 3.0f});
    camera.DrawCameraImage(picture);
    writer.WriteFrame(ar::ToEngineImage(picture));
  }
  writer.Finish();
}

TEST(CameraMotionTest, AVideoCamerasMotionStatusAndFloorComeFromItsPixels) {
  armod::testing::TempFolder temp;
  const std::string video = (temp.Path() / "room.mp4").string();
  WriteRoomVideo(video);
  ar::sim::DeviceSimulator device;
  device.SetCameraFeed(std::make_unique<ar::sim::VideoFileFeed>(video), 60, false);
  device.SetCameraMotion(std::make_unique<ar::CameraMotionTracking>(std::nullopt, 60.0, 1.4, true));
  // The bare simulator runs 60 frames a second: each video picture is offered once, over two frames.
  bool trackedBefore = false;
  for (int frame = 0; frame < 122; ++frame) {
    device.BeginFrame(frame, ar::ViewInfo{60, 4.0f / 3.0f});
    if (frame < 4) trackedBefore |= device.WorldTrackingStatus() == ar::TrackingStatus::Tracking;
    ASSERT_NE(
        device.CameraMotionSource()->WaitIdle(std::chrono::steady_clock::now() + std::chrono::seconds(30)),
        engine::IdleWait::TimedOut);
  }
  EXPECT_FALSE(trackedBefore) << "a map needs two views with parallax";
  const ar::CameraMotion motion = device.CameraMotionSource()->Latest();
  EXPECT_EQ(motion.frames, 61);
  EXPECT_EQ(device.WorldTrackingStatus(), ar::TrackingStatus::Tracking);
  // The camera moved 1.2 m sideways and stayed level: the floor, found, lies 1.4 m below it.
  const ar::Pose pose = device.CameraPose();
  EXPECT_GT(glm::length(pose.position), 0.8f);
  EXPECT_LT(std::abs(pose.position.y), 0.1f);
  const std::vector<engine::Vector3> hits = device.RayHitHorizontalPlanes(pose.position, {0, -1, 0});
  ASSERT_FALSE(hits.empty());
  EXPECT_NEAR(hits.back().y, pose.position.y - 1.4f, 0.03f);

  // Without motion tracking the settings' pose and planes are back.
  device.SetCameraMotion(nullptr);
  device.SetCameraPose(ar::Pose{});
  device.BeginFrame(200, ar::ViewInfo{60, 4.0f / 3.0f});
  EXPECT_EQ(device.CameraPose().position, engine::Vector3(0, 0, 0));
  EXPECT_TRUE(device.RayHitHorizontalPlanes({0, 1, 0}, {0, -1, 0}).empty());
}

}  // namespace
