// The motion tracking map's file: what is written reads back the same, a file cut short or changed by
// anyone is refused with its fault named and the map read into left as it was, and a second camera path
// through the same room finds its place in the map made on the first.

#include "platform/vision/odometry_map_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/platform/vision/room_sequence.h"

namespace {

using ar::sim::PathPoint;

// A small map of two keyframes sharing two points, and a plane.
void SmallMap(vision::OdometryMap& map) {
  // Held while ids are taken and keyframes, points and the plane are added, and released on
  // return, before the map is written or read into.
  std::lock_guard<std::mutex> lock(map.Mutex());
  map.camera = {400, 401, 319.5, 239.5};
  for (int k = 0; k < 2; ++k) {
    auto frame = std::make_unique<vision::Keyframe>();
    frame->id = map.NewKeyframeId();
    frame->frame = 10 * k;
    frame->seconds = k / 3.0;
    frame->worldToCamera.t = {0.1 * k, 0, 0};
    frame->features.imageSize = {640, 480};
    frame->features.keypoints = {cv::KeyPoint(100.f + k, 120.f, 31, 10, 0.5f, 0),
                                 cv::KeyPoint(300, 200, 31, 20, 0.25f, 2),
                                 cv::KeyPoint(50, 60, 31, 30, 0.125f, 1)};
    frame->features.descriptors = cv::Mat(3, 32, CV_8U);
    // Gives each byte a value that depends on its place and its keyframe, so swapped rows or
    // frames would be noticed. The cast keeps the low eight bits.
    for (int i = 0; i < 96; ++i) frame->features.descriptors.data[i] = static_cast<std::uint8_t>(i * 7 + k);
    // -1 means that a keypoint sees no map point. The observations added below fill the first two
    // entries of each keyframe, and the third stays -1.
    frame->points.assign(3, -1);
    // Comes after the keypoints and the image size are set, and before the keyframe is moved into
    // the map.
    frame->features.BuildGrid();
    map.AddKeyframe(std::move(frame));
  }
  for (int p = 0; p < 2; ++p) {
    vision::MapPoint point;
    point.id = map.NewPointId();
    point.position = {0.5 * p, -0.25, 2.0 + p};
    point.descriptor = cv::Mat(1, 32, CV_8U, cv::Scalar(17 * p));
    point.visible = 5;
    point.found = 4;
    map.AddPoint(point);
    // Keypoint p of both keyframes sees point p. The keyframes are named by the ids 0 and 1, which
    // a new map hands out first, and they must already be in the map.
    map.AddObservation(point.id, 0, p);
    map.AddObservation(point.id, 1, p);
  }
  vision::MapPlane plane;
  plane.normal = {0, -1, 0};
  plane.offset = -1.4;
  plane.area = 2.5;
  plane.support = 80;
  plane.outline = {{0, 1.4, 1}, {1, 1.4, 1}, {1, 1.4, 2}};
  map.planes.push_back(plane);
}

std::vector<std::uint8_t> SmallFile() {
  vision::OdometryMap map;
  SmallMap(map);
  // The values differ from a new world's where that matters to the tests: the scale is 1.75 and
  // not 1. The floor fields refer to the map's single plane, 0, and its second keyframe, 1, so
  // they must change along with SmallMap.
  vision::MapWorld world;
  world.scale = 1.75;
  world.upright = true;
  world.metric = true;
  world.floorPlane = 0;
  world.floorKeyframe = 1;
  world.floorHeight = 1.4;
  return vision::WriteMapFile(map, world);
}

TEST(OdometryMapFileTest, WhatIsWrittenReadsBackTheSame) {
  const std::vector<std::uint8_t> bytes = SmallFile();
  vision::OdometryMap map;
  vision::MapWorld world;
  vision::ReadMapFile(bytes, map, world);
  // Compared exactly and not within a tolerance, since the file has to give back the very same
  // numbers.
  EXPECT_EQ(world.scale, 1.75);
  EXPECT_TRUE(world.upright && world.metric);
  EXPECT_EQ(world.floorKeyframe, 1);
  EXPECT_EQ(world.floorHeight, 1.4);
  EXPECT_EQ(map.camera.fy, 401);
  ASSERT_EQ(map.Keyframes().size(), 2u);
  ASSERT_EQ(map.Points().size(), 2u);
  const vision::Keyframe& second = *map.Keyframes().at(1);
  EXPECT_EQ(second.frame, 10);
  EXPECT_EQ(second.worldToCamera.t.x(), 0.1);
  EXPECT_EQ(second.features.keypoints[1].octave, 2);
  EXPECT_EQ(second.features.keypoints[0].pt.x, 101.f);
  // Row 2, column 31 is byte 2 * 32 + 31 = 95, the last one SmallMap wrote: 95 * 7 + 1 = 666,
  // which the cast turns into 154.
  EXPECT_EQ(second.features.descriptors.at<std::uint8_t>(2, 31), static_cast<std::uint8_t>(95 * 7 + 1));
  EXPECT_EQ(second.points, (std::vector<std::int64_t>{0, 1, -1}));
  EXPECT_EQ(map.Points().at(1).observations.size(), 2u);
  EXPECT_EQ(map.Points().at(1).position.z(), 3.0);
  ASSERT_EQ(map.planes.size(), 1u);
  EXPECT_EQ(map.planes[0].outline.size(), 3u);
  // New ids follow the file's.
  std::lock_guard<std::mutex> lock(map.Mutex());
  EXPECT_EQ(map.NewKeyframeId(), 2);
  EXPECT_EQ(map.NewPointId(), 2);
  // Written again, the same bytes.
  map.Mutex().unlock();
  // Written with the mutex released. The two ids just taken were not used for anything, and the
  // bytes show that they leave no trace in the file.
  EXPECT_EQ(vision::WriteMapFile(map, world), bytes);
  // Locked again because the lock guard above still unlocks the mutex when the test ends.
  map.Mutex().lock();
}

// Every shorter file is refused, and the map read into keeps what it held.
TEST(OdometryMapFileTest, AFileCutShortAnywhereIsRefusedAndTheMapKept) {
  const std::vector<std::uint8_t> bytes = SmallFile();
  vision::OdometryMap map;
  SmallMap(map);
  vision::MapWorld world;
  // Starts with an empty file and ends one byte short of the whole. The same map and world serve
  // for all lengths, so anything a refused read left behind would show in the checks after the
  // loop.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_THROW(vision::ReadMapFile(std::span(bytes.data(), length), map, world), vision::MapFileError)
        << length;
  }
  EXPECT_EQ(map.Keyframes().size(), 2u);
  EXPECT_EQ(map.Points().size(), 2u);
  // The file says 1.75, so a scale of 1 shows that the world was not touched either.
  EXPECT_EQ(world.scale, 1.0);
}

TEST(OdometryMapFileTest, AHostileFileIsRefusedNamingItsFault) {
  const std::vector<std::uint8_t> good = SmallFile();
  // Byte offsets of the fields changed: the header is 8 + 4, the camera 32, the world 9 * 8 + 8 + 4 + 24.
  constexpr std::size_t kCamera = 12, kWorld = kCamera + 32, kFlags = kWorld + 80, kFloor = kFlags + 4;
  // The sums follow the order in which the file is written, here 12 + 32 + 80 + 4 + 24 = 152, and
  // each later offset builds on the one before. A change to the file's layout or to SmallMap's
  // counts has to be carried through here, or the cases would damage other fields than they name.
  constexpr std::size_t kKeyframes = kFloor + 24;
  constexpr std::size_t kFirstKeyframe = kKeyframes + 4;
  constexpr std::size_t kKeypointCount = kFirstKeyframe + 8 + 8 + 8 + 96 + 8;
  constexpr std::size_t kFirstKeypoint = kKeypointCount + 4;
  // Before the point ids lie three keypoints of 24 bytes and three descriptors of 32, so the ids
  // start at 288 + 72 + 96 = 456, eight bytes each.
  constexpr std::size_t kPointIds = kFirstKeypoint + 3 * 24 + 3 * 32;
  // Writes as many bytes as the value's type has, so the type given in each case must match the
  // field's width. That is why the cases spell out their integer types.
  const auto put = [](std::vector<std::uint8_t>& bytes, std::size_t at, auto value) {
    std::memcpy(bytes.data() + at, &value, sizeof(value));
  };
  // Each case damages one field of a good file and names a part of the message it must bring. The
  // part has to be particular to the fault, or a refusal for some other reason would pass.
  const struct {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    const char* says;
  } cases[] = {
      {"another file", [](auto& b) { b[0] = 'X'; }, "not a motion tracking map"},
      {"a later version", [&](auto& b) { put(b, 8, std::uint32_t{2}); }, "version 2"},
      {"a focal length of zero", [&](auto& b) { put(b, kCamera, 0.0); }, "focal lengths"},
      {"a NaN in the camera", [&](auto& b) { put(b, kCamera + 8, std::nan("")); }, "finite"},
      {"a mirrored world", [&](auto& b) { put(b, kWorld, -1.0); }, "not a rotation"},
      {"unknown flags", [&](auto& b) { put(b, kFlags, std::uint32_t{8}); }, "flags"},
      {"a floor plane the file lacks", [&](auto& b) { put(b, kFloor, std::int64_t{5}); }, "plane 5"},
      {"a floor keyframe the file lacks", [&](auto& b) { put(b, kFloor + 8, std::int64_t{9}); },
       "keyframe 9"},
      {"a huge keyframe count", [&](auto& b) { put(b, kKeyframes, std::uint32_t{0xffffffff}); },
       "more than the file holds"},
      {"a repeated keyframe id",
       [&](auto& b) {
         // The second keyframe starts right after the first one's three point ids, at 456 + 24 =
         // 480, with its id. Changing that from 1 to 0 repeats the first keyframe's.
         const std::size_t second = kPointIds + 3 * 8;
         put(b, second, std::int64_t{0});
       },
       "repeated"},
      {"a huge keypoint count", [&](auto& b) { put(b, kKeypointCount, std::uint32_t{1u << 30}); },
       "more than the file holds"},
      {"a keypoint level out of range", [&](auto& b) { put(b, kFirstKeypoint + 20, std::int32_t{-3}); },
       "level"},
      {"a keypoint far outside", [&](auto& b) { put(b, kFirstKeypoint, 1e9f); }, "outside its image"},
      {"a point the file lacks", [&](auto& b) { put(b, kPointIds, std::int64_t{42}); }, "lacks"},
      {"a point seen twice", [&](auto& b) { put(b, kPointIds + 8, std::int64_t{0}); }, "twice"},
      {"bytes after the map", [](auto& b) { b.push_back(0); }, "follow the map"},
  };
  for (const auto& c : cases) {
    // A new copy and a new map for each case, so that faults do not add up.
    std::vector<std::uint8_t> bytes = good;
    c.change(bytes);
    vision::OdometryMap map;
    vision::MapWorld world;
    try {
      vision::ReadMapFile(bytes, map, world);
      ADD_FAILURE() << c.name << " was read";
    } catch (const vision::MapFileError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.says)) << c.name;
    }
    // Holds even for the fault found last, the byte after a complete map: nothing may be handed
    // over before the whole file has been checked.
    EXPECT_TRUE(map.Keyframes().empty()) << c.name;
  }
}

// A map made on one path, saved and loaded by a new odometry on another path through the same room started
// elsewhere: it finds its place within 30 frames and then follows the truth in the map's world.
TEST(OdometryMapFileTest, ASecondPathThroughTheRoomLocalisesInTheFirstsMap) {
  vision::OdometrySettings settings;
  // The tracker waits for the mapping thread, so the figures below do not hang on how fast the
  // machine is.
  settings.waitForMapping = true;
  const std::vector<PathPoint> first = {{0, {1.2f, 1.4f, 1.0f}, {2.0f, 0.4f, 3.4f}},
                                        {1.5, {2.0f, 1.45f, 1.1f}, {2.2f, 0.5f, 3.4f}},
                                        {3, {2.8f, 1.4f, 1.3f}, {2.0f, 0.5f, 3.6f}}};
  const armod::testing::LocalisationFigures figures = armod::testing::RunLocalisation(
      armod::testing::LoadRoom("living_room.json"), first, armod::testing::kSecondLivingRoomPath, settings);
  // The three checks on the first run stop the test early: without a map that started, stayed
  // within one percent of the path's length and was saved, the figures of the second run would say
  // nothing.
  ASSERT_GE(figures.mapping.startFrame, 0);
  ASSERT_LT(figures.mappingError.rmse, 0.01 * figures.mappingError.pathLength);
  ASSERT_FALSE(figures.mapping.savedMap.empty());
  const armod::testing::SequenceRun& localising = figures.localising;
  // A negative start frame means that the second run did not find its place at all, so the limits
  // below apply only past this point.
  ASSERT_GE(localising.startFrame, 0) << "never localised";
  EXPECT_LE(localising.startFrame, 30);
  const double roomSize = 5.0;
  // Two percent of 5 allows an error of 0.1 at the worst frame, not on average.
  EXPECT_LT(figures.worstError, 0.02 * roomSize);
  // Counts only frames from the start on, so the time taken to find the place is left to the limit
  // of 30 above. Of 60 such frames, 57 must be tracked.
  EXPECT_GE(localising.TrackedAfterStart(), 0.95 * localising.FramesAfterStart());
}

}  // namespace
