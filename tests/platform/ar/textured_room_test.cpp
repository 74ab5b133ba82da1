// The textured room the simulated camera moves through: where its faces land in the picture, its camera
// path, and its file's errors.

#include "platform/ar/sim/textured_room.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ar/sim/device_simulator.h"
#include "tests/support/json_number_cases.h"

namespace {

using ar::sim::TexturedRoom;

// A picture whose left half is red and right half blue.
std::shared_ptr<const ar::Image> Halves(int width, int height) {
  ar::Image picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = picture.Pixel(x, y);
      // With a width of 64, columns 0 to 31 are red and 32 to 63 blue; an odd width would put its
      // middle column in the blue half.
      p[0] = x < width / 2 ? 255 : 0;
      p[2] = x < width / 2 ? 0 : 255;
    }
  }
  return std::make_shared<const ar::Image>(std::move(picture));
}

TEST(TexturedRoomTest, AFaceLandsWhereTheCameraProjectsItAndOnlyFromItsFront) {
  TexturedRoom room;
  // A 2 m square 4 m ahead of a camera at the origin, facing it: it covers focal * 2 / 4 pixels across.
  room.AddFace({{-1, 1, 4}, {2, 0, 0}, {0, -2, 0}, Halves(64, 64), 0});
  ar::Image image(200, 160);
  const float focal = 100;
  room.Draw(ar::Pose{}, focal, image);
  // The square spans x in [100 - 25, 100 + 25), y in [80 - 25, 80 + 25).
  const auto red = [&](int x, int y) { return image.Pixel(x, y)[0] > 200 && image.Pixel(x, y)[2] < 50; };
  const auto blue = [&](int x, int y) { return image.Pixel(x, y)[2] > 200 && image.Pixel(x, y)[0] < 50; };
  // A drawn pixel of this picture has red or blue well above zero, so zero in both means that Draw
  // left it alone.
  const auto untouched = [&](int x, int y) { return image.Pixel(x, y)[0] == 0 && image.Pixel(x, y)[2] == 0; };
  // The colour changes halfway across the 50 pixels, at column 100, so 98 is still red and 101
  // already blue. The probes keep off the edges themselves, where rounding could decide.
  EXPECT_TRUE(red(76, 56));
  EXPECT_TRUE(red(98, 103));
  EXPECT_TRUE(blue(101, 56));
  EXPECT_TRUE(blue(123, 103));
  EXPECT_TRUE(untouched(73, 80));
  EXPECT_TRUE(untouched(126, 80));
  EXPECT_TRUE(untouched(100, 53));
  EXPECT_TRUE(untouched(100, 106));
  // Seen from behind it is left out; a camera turned away draws nothing either.
  ar::Image behind(200, 160);
  // From z = 8 and turned by half a circle, the camera looks straight at the face from 4 m behind
  // it. The face is in view, so nothing but its direction can keep it out.
  room.Draw(ar::Pose{{0, 0, 8}, glm::angleAxis(glm::radians(180.0f), engine::Vector3(0, 1, 0))}, focal,
            behind);
  EXPECT_EQ(behind.Buffer(), ar::Image(200, 160).Buffer());
}

TEST(TexturedRoomTest, AFloorReachingBehindTheCameraIsClippedNotMirrored) {
  TexturedRoom room;
  // The floor's picture comes first of the six; the null ones leave their faces grey.
  room.AddRoom({4, 3, 4}, {Halves(64, 64), nullptr, nullptr, nullptr, nullptr, nullptr});
  // A camera over the floor's middle looking level: the floor fills the lower half, the walls the upper.
  ar::Image image(160, 120);
  room.Draw(ar::Pose{{2, 1, 2}, ar::sim::LookRotation({2, 1, 2}, {2, 1, 3})}, 80, image);
  // Row 115 is about 55 pixels below the centre, so its ray meets the floor, 1 m down, at 80 / 55
  // = 1.45 m ahead, before the wall at 2 m. Row 5 is as far above and meets that wall at a height
  // of 1 + 2 * 55 / 80 = 2.4 m, under the 3 m ceiling.
  for (int x = 0; x < 160; x += 8) {
    const std::uint8_t* low = image.Pixel(x, 115);
    EXPECT_NE(low[0], low[2]) << x;  // the floor's picture, not grey
    const std::uint8_t* high = image.Pixel(x, 5);
    EXPECT_EQ(high[0], high[2]) << x;  // a grey wall
  }
}

TEST(TexturedRoomTest, ThePathRunsThroughItsPointsOneFrameAPoseAndLooksAtItsTargets) {
  const std::vector<ar::sim::PathPoint> path = {
      {0, {0, 1, 0}, {0, 1, 1}}, {1, {1, 1, 0}, {1, 0, 0}}, {2, {2, 1, 0}, {3, 1, 0}}};
  const std::vector<ar::Pose> poses = ar::sim::SamplePath(path, 10);
  // Two seconds at 10 frames a second with both ends included: 2 * 10 + 1 = 21 poses.
  ASSERT_EQ(poses.size(), 21u);
  // Poses 0, 10 and 20 fall on the times 0, 1 and 2 of the path's own points, so i / 10 is the
  // point's index.
  for (std::size_t i : {0u, 10u, 20u}) {
    const ar::sim::PathPoint& p = path[i / 10];
    EXPECT_NEAR(glm::distance(poses[i].position, p.position), 0, 1e-5) << i;
    const engine::Vector3 ahead = poses[i].rotation * engine::Vector3(0, 0, 1);
    // Both vectors have length 1, so a dot product of 1 means that they point the same way.
    EXPECT_NEAR(glm::dot(ahead, glm::normalize(p.lookAt - p.position)), 1, 1e-5) << i;
    // Level, unless looking straight down.
    if (std::abs(ahead.y) < 0.9f) {
      EXPECT_NEAR((poses[i].rotation * engine::Vector3(1, 0, 0)).y, 0, 1e-5) << i;
    }
  }
  // An empty path gives no poses and is not an error.
  EXPECT_TRUE(ar::sim::SamplePath({}, 30).empty());
}

TEST(TexturedRoomTest, ARoomFileWithAFaultIsRefusedNamingIt) {
  // A valid path shared by most cases, so that each of them fails for the fault it adds and not
  // for a missing path.
  const std::string path = R"("path": [{"t": 0, "position": [1, 1, 1], "lookAt": [1, 1, 2]}])";
  // The second text is a part of the message that must name the fault. A table's high corner may
  // not lie below its low one, here 0 against 1 in x, and two path points at the same time are
  // refused because times have to rise.
  const struct {
    std::string json;
    std::string says;
  } cases[] = {
      {"[1, 2]", "not a JSON object"},
      {"{" + path + "}", "\"room\" is missing"},
      {R"({"room": {"size": [1, 2]}, )" + path + "}", "\"size\""},
      {R"({"room": {"size": [4, -1, 4]}, )" + path + "}", "positive"},
      {R"({"room": {"size": [4, 3, 4], "floor": "missing.png"}, )" + path + "}",
       "missing.png: cannot be read"},
      {R"({"room": {"size": [4, 3, 4], "floor": 7}, )" + path + "}", "\"floor\""},
      {R"({"room": {"size": [4, 3, 4]}, "camera": {"fov": 200}, )" + path + "}", "\"fov\" lies outside"},
      {R"({"room": {"size": [4, 3, 4]}, "tables": [{"low": [1, 0, 1], "high": [0, 1, 2]}], )" + path + "}",
       "\"high\""},
      {R"({"room": {"size": [4, 3, 4]}, "path": []})", "\"path\""},
      {R"({"room": {"size": [4, 3, 4]}, "path": [{"t": 1, "position": [1, 1, 1], "lookAt": [1, 1, 2]},
                                                 {"t": 1, "position": [1, 1, 1], "lookAt": [1, 1, 2]}]})",
       "rise"},
  };
  for (const auto& c : cases) {
    try {
      // The folder is where the room's picture names are looked up, which lets "missing.png" fail
      // as a file that cannot be read.
      ar::sim::ReadRoomScene(c.json, ARMOD_TEST_DATA_DIR);
      ADD_FAILURE() << c.json;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.says)) << c.json;
    }
  }
}

TEST(TexturedRoomTest, ARoomFilesNumbersAreRoundedOnceFromTheirText) {
  for (const armod::testing::JsonNumberCase& c : armod::testing::kJsonNumberCases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const ar::sim::RoomScene scene =
        ar::sim::ReadRoomScene(R"({"room": {"size": [4, 3, 4]}, "path": [{"t": 0, "position": [1, )" + text +
                                   R"(, 1], "lookAt": [1, 1, 2]}]})",
                               ARMOD_TEST_DATA_DIR);
    // The number stands in the file as the y of the first position. Its bits are compared, so a
    // value one float step away fails.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(scene.path.at(0).position.y), c.bits);
  }
}

TEST(TexturedRoomTest, TheDeviceSimulatorDrawsItsRoomBehindThePictures) {
  ar::sim::DeviceSimulator sim;
  auto room = std::make_shared<TexturedRoom>();
  room->AddFace({{-1, 1, 4}, {2, 0, 0}, {0, -2, 0}, Halves(64, 64), 0});
  sim.SetImageSize(160, 120);
  sim.SetRoom(room);
  sim.BeginFrame(0, ar::ViewInfo{60, 4.0f / 3.0f});
  const ar::Image image = sim.CameraImage();
  // The face is centred on the viewing axis, so column 80, the middle of 160, divides red from
  // blue; 78 and 82 lie on either side.
  EXPECT_GT(image.Pixel(78, 60)[0], 200);
  EXPECT_GT(image.Pixel(82, 60)[2], 200);
  // Taking the room away shows in the next CameraImage without a new BeginFrame. Equal red and
  // blue mean that the face is gone.
  sim.SetRoom(nullptr);
  const ar::Image plain = sim.CameraImage();
  EXPECT_EQ(plain.Pixel(78, 60)[0], plain.Pixel(78, 60)[2]);
}

}  // namespace
