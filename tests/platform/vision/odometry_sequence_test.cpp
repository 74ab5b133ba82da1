// Motion tracking on camera paths through the textured test rooms, drawn with the simulator's noise, blur
// and JPEG: the path it finds against the truth after a similarity alignment, the share of frames tracked,
// how soon the map starts, and finding its place again after a look at a bare ceiling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/video_decoder.h"
#include "tests/platform/vision/room_sequence.h"

namespace {

using ar::sim::PathPoint;
using armod::testing::RunSequence;

struct SequenceCase {
  std::string name;
  std::string room;
  std::vector<PathPoint> path;
  double maxErrorShare;       // of the path length
  int maxStartFrame;          // the motion starts at frame 0
  double minTrackedShare;     // of the frames from the start on, the blind ones left out
  bool blindStretch = false;  // the camera looks at a bare ceiling for a while and must find its place after
};

std::ostream& operator<<(std::ostream& out, const SequenceCase& c) {
  return out << c.name;
}

class OdometrySequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(OdometrySequenceTest, FollowsThePathFromItsPixels) {
  const SequenceCase& c = GetParam();
  vision::OdometrySettings settings;
  settings.waitForMapping = true;
  const armod::testing::SequenceRun run = RunSequence(armod::testing::LoadRoom(c.room), c.path, settings);
  ASSERT_GE(run.startFrame, 0) << "the map never started";
  EXPECT_LE(run.startFrame, c.maxStartFrame);
  const vision::AlignedError error = run.Error();
  EXPECT_LT(error.rmse, c.maxErrorShare * error.pathLength)
      << "rmse " << error.rmse << " m over " << error.pathLength << " m";
  int tracked = run.TrackedAfterStart();
  int counted = run.FramesAfterStart();
  if (c.blindStretch) {
    int lost = 0, relocalized = 0;
    for (const vision::OdometryFrame& f : run.frames) {
      lost += f.frame > run.startFrame && f.status == vision::OdometryStatus::NotTracking;
      relocalized += f.relocalized;
    }
    EXPECT_GT(lost, 0) << "a bare ceiling cannot be tracked";
    EXPECT_EQ(relocalized, 1);
    counted -= lost;
    // Back on the room's texture it tracks to the end.
    EXPECT_EQ(run.frames.back().status, vision::OdometryStatus::Tracking);
  }
  EXPECT_GE(tracked, c.minTrackedShare * counted) << tracked << " of " << counted;
  EXPECT_GT(run.keyframes, 2);
}

const std::vector<SequenceCase> kCases = {
    {"SidewaysPastTheTable",
     "living_room.json",
     {{0, {1.2f, 1.4f, 1.0f}, {2.0f, 0.4f, 3.4f}},
      {1.5, {2.0f, 1.45f, 1.1f}, {2.2f, 0.5f, 3.4f}},
      {3, {2.8f, 1.4f, 1.3f}, {2.0f, 0.5f, 3.6f}}},
     0.01,
     30,
     0.95},
    {"ForwardTowardAWall",
     "living_room.json",
     {{0, {1.6f, 1.4f, 0.8f}, {2.2f, 0.9f, 5.0f}}, {3, {2.1f, 1.3f, 2.4f}, {2.4f, 0.9f, 5.0f}}},
     0.01,
     30,
     0.95},
    {"TurningOnTheSpotAfterAStep",
     "living_room.json",
     {{0, {1.5f, 1.4f, 1.0f}, {2.0f, 0.4f, 3.4f}},
      {1, {2.2f, 1.4f, 1.0f}, {2.2f, 0.4f, 3.4f}},
      {2, {2.2f, 1.4f, 1.0f}, {3.6f, 0.7f, 3.0f}},
      {3, {2.2f, 1.4f, 1.0f}, {3.8f, 1.0f, 2.0f}}},
     0.02,
     30,
     0.95},
    {"AFastTurn",
     "living_room.json",
     {{0, {1.4f, 1.4f, 1.2f}, {2.0f, 0.4f, 3.4f}},
      {1, {2.2f, 1.4f, 1.2f}, {2.0f, 0.4f, 3.4f}},
      {1.5, {2.3f, 1.4f, 1.2f}, {0.0f, 0.8f, 2.0f}},
      {2.5, {2.4f, 1.4f, 1.3f}, {0.0f, 0.8f, 2.2f}}},
     0.02,
     30,
     0.9},
    {"ALookAtTheBareCeilingAndBack",
     "living_room.json",
     {{0, {1.4f, 1.4f, 1.0f}, {2.0f, 0.4f, 3.4f}},
      {1.2, {2.0f, 1.4f, 1.0f}, {2.0f, 0.4f, 3.4f}},
      {1.8, {2.0f, 1.4f, 1.0f}, {2.0f, 2.6f, 1.6f}},
      {2.4, {2.0f, 1.4f, 1.0f}, {2.0f, 2.6f, 1.6f}},
      {3.0, {2.0f, 1.4f, 1.0f}, {2.0f, 0.4f, 3.4f}},
      {3.8, {2.4f, 1.4f, 1.0f}, {2.0f, 0.4f, 3.4f}}},
     0.02,
     30,
     0.9,
     true},
    {"AnotherRoom",
     "workshop.json",
     {{0, {3.0f, 1.5f, 1.0f}, {2.5f, 0.5f, 3.0f}},
      {1.5, {2.2f, 1.5f, 1.2f}, {2.5f, 0.6f, 3.0f}},
      {3, {1.6f, 1.4f, 1.6f}, {2.8f, 0.6f, 3.2f}}},
     0.01,
     30,
     0.95},
};

INSTANTIATE_TEST_SUITE_P(Rooms, OdometrySequenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// The same frames give the same map: with the mapping thread waited for, nothing depends on timing.
TEST(OdometryRunTest, TheSameFramesGiveTheSamePath) {
  vision::OdometrySettings settings;
  settings.waitForMapping = true;
  const ar::sim::RoomScene room = armod::testing::LoadRoom("living_room.json");
  const std::vector<PathPoint> path = {{0, {1.2f, 1.4f, 1.0f}, {2.0f, 0.4f, 3.4f}},
                                       {1, {1.7f, 1.45f, 1.1f}, {2.2f, 0.5f, 3.4f}}};
  armod::testing::SequenceOptions small;
  small.width = 320;
  small.height = 240;
  const auto a = RunSequence(room, path, settings, small);
  const auto b = RunSequence(room, path, settings, small);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    ASSERT_EQ(a.frames[i].status, b.frames[i].status) << i;
    ASSERT_EQ(a.frames[i].cameraToWorld.has_value(), b.frames[i].cameraToWorld.has_value()) << i;
    if (a.frames[i].cameraToWorld) {
      EXPECT_EQ(a.frames[i].cameraToWorld->t, b.frames[i].cameraToWorld->t) << i;
    }
  }
}

// A real clip (a camera moving among trees, 320x240): whatever it makes of it, it never crashes and no
// pose jumps further between frames than the scene is deep.
TEST(OdometryRunTest, ARealClipNeverJumpsFurtherThanTheScene) {
  media::QuietenLibraryLog();
  media::VideoDecoder decoder(std::string(ARMOD_TEST_DATA_DIR) + "/video/tree.mp4",
                              assets::TextureFormat::RGB24);
  vision::OdometrySettings settings;
  settings.waitForMapping = true;
  vision::VisualOdometry odometry({260, 260, 159.5, 119.5}, settings);
  media::DecodedFrame frame;
  std::optional<Eigen::Vector3d> last;
  int frames = 0;
  while (decoder.ReadFrame(frame)) {
    const int channels = assets::BytesPerPixel(frame.image.format);
    ASSERT_EQ(channels, 3);
    cv::Mat grey = vision::GreyFromRgb(frame.image.pixels.data(), frame.image.width, frame.image.height);
    cv::flip(grey, grey, 0);
    const vision::OdometryFrame& result = odometry.Track(grey, frame.seconds);
    if (result.cameraToWorld) {
      // The map's unit is the median depth of its first points.
      if (last) {
        EXPECT_LT((result.cameraToWorld->t - *last).norm(), 2.0) << "frame " << frame.index;
      }
      last = result.cameraToWorld->t;
    } else {
      last.reset();
    }
    ++frames;
  }
  EXPECT_EQ(frames, 90);
}

// The floor, seen with parallax, is found level at the camera's height, which gives the map metres: the
// floor's normal, seen from the camera, is the true up, and the camera's height over it the true one.
TEST(OdometryPlanesTest, TheFloorIsFoundLevelAtTheCameraHeight) {
  vision::OdometrySettings settings;
  settings.waitForMapping = true;
  settings.cameraHeight = 1.4;
  const armod::testing::FloorFigures floor = armod::testing::RunFloorPath(
      armod::testing::LoadRoom("living_room.json"), armod::testing::kFloorPath, settings);
  ASSERT_GE(floor.run.startFrame, 0);
  ASSERT_GE(floor.foundAt, 0) << "no floor";
  EXPECT_LE(floor.foundAt - floor.run.startFrame, 60);
  ASSERT_TRUE(floor.found);
  EXPECT_LT(floor.normalErrorDegrees, 3.0);
  EXPECT_NEAR(floor.height, floor.trueHeight, 0.02 * 1.4);
  EXPECT_GT(floor.area, 1.0);
}

}  // namespace
