// ar-track's commands on frames made from a real photograph, in temp folders.

#include "tools/ar-track/ar_track.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/assets/image_codec.h"
#include "platform/media/video_decoder.h"
#include "platform/media/video_writer.h"
#include "platform/vision/intrinsics_text.h"
#include "tests/platform/vision/synthetic_view.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;

// Ends in a slash because file names are appended to it directly. It is also spliced into JSON
// room files, so it must hold no character that JSON would need escaped.
const std::string kPictures = std::string(ARMOD_TEST_DATA_DIR) + "/pictures/";

// The grey frame as an engine image (rows bottom-up).
assets::Image EngineImage(const cv::Mat& grey) {
  assets::Image image(grey.cols, grey.rows, assets::TextureFormat::RGB24);
  for (int y = 0; y < grey.rows; ++y) {
    for (int x = 0; x < grey.cols; ++x) {
      // OpenCV's row 0 is the top one, so rows are turned over: in a frame of 480 rows, y = 0 is
      // written to row 479 and y = 479 to row 0.
      std::uint8_t* p = image.PixelAt(x, grey.rows - 1 - y);
      p[0] = p[1] = p[2] = grey.at<std::uint8_t>(y, x);
    }
  }
  return image;
}

// Gives the distance in pixels of the worst corner, not the mean, so one misplaced corner is
// enough to fail a test. Corners are compared index by index, so the right four points in another
// order also score badly. `size` is the size of the target picture, whose corners `truth` projects
// into the frame. A printed corner of (100.5, 50.5) is compared as (100, 50).
double CornerError(const nlohmann::json& corners, const cv::Matx33d& truth, cv::Size size) {
  const vision::Quad expected = vision::ProjectCorners(truth, size);
  double worst = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Printed with (0, 0) at the image's corner; recognition's pixel centres are at whole numbers.
    const cv::Point2f got(corners[i][0].get<float>() - 0.5f, corners[i][1].get<float>() - 0.5f);
    worst = std::max(worst, static_cast<double>(cv::norm(got - expected[i])));
  }
  return worst;
}

// graf_ is the picture the tests look for and background_ is what surrounds it in the made frames.
// Both are loaded anew for each test, and the streams start empty.
class ArTrackTest : public ::testing::Test {
 protected:
  armod::testing::TempFolder temp_;
  std::ostringstream out_;
  std::ostringstream err_;
  const cv::Mat graf_ = armod::testing::LoadGrey(kPictures + "graf1.png");
  const cv::Mat background_ = armod::testing::LoadGrey(kPictures + "coffee.png");
};

TEST_F(ArTrackTest, DetectPrintsALinePerImageWithTheCornersInOrder) {
  const cv::Matx33d truth = armod::testing::ViewHomography(graf_.size(), {0.5, 30, 20});
  const std::string shown = (temp_.Path() / "shown.png").string();
  const std::string empty = (temp_.Path() / "empty.png").string();
  // PNG keeps the pixels exactly, so any corner error comes from detection and not from the file.
  // The stream is a temporary that closes with its statement, so the file is complete before
  // Detect opens it.
  const auto write = [](const std::string& path, const cv::Mat& grey) {
    const auto bytes = assets::EncodePng(EngineImage(grey));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write(shown, armod::testing::RenderView(graf_, truth, background_));
  cv::Mat plain;
  // The bare background shows neither target.
  cv::resize(background_, plain, armod::testing::kViewSize);
  write(empty, plain);
  // Only graf is in the first image. The second target is there to show that a picture not in view
  // is not reported.
  const std::vector<artrack::TargetArgument> targets = {{"graf", kPictures + "graf1.png"},
                                                        {"night", kPictures + "starry_night.jpg"}};
  ASSERT_EQ(artrack::Detect(targets, {shown, empty}, out_, err_), 0) << err_.str();
  std::istringstream lines(out_.str());
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const auto first = nlohmann::json::parse(line);
  EXPECT_EQ(first["image"], shown);
  ASSERT_EQ(first["targets"].size(), 1u);
  EXPECT_EQ(first["targets"][0]["name"], "graf");
  EXPECT_GE(first["targets"][0]["inliers"].get<int>(), 10);
  // Two pixels for the worst corner; the video test below allows four.
  EXPECT_LT(CornerError(first["targets"][0]["corners"], truth, graf_.size()), 2.0);
  EXPECT_GE(first["oneThreadMs"].get<double>(), 0);
  ASSERT_TRUE(std::getline(lines, line));
  // An image in which nothing is found still gets its line, with an empty targets array, so lines
  // and images stay in step. The read after this one must then fail, as two images give two lines.
  EXPECT_TRUE(nlohmann::json::parse(line)["targets"].empty());
  EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(ArTrackTest, UnreadableFilesAreStatusTwoWithTheReason) {
  // Used below once as a target and once as an image: the first must be reported by the target's
  // name, the second by its file name.
  const std::string truncated = kPictures + "truncated.jpg";
  struct Case {
    std::vector<artrack::TargetArgument> targets;
    std::vector<std::string> images;
    const char* reason;
  };
  const Case cases[] = {
      {{{"graf", kPictures + "missing.png"}}, {kPictures + "graf1.png"}, "missing.png: cannot be read"},
      {{{"cut", truncated}}, {kPictures + "graf1.png"}, "target 'cut'"},
      {{{"graf", kPictures + "graf1.png"}}, {truncated}, "truncated.jpg"},
  };
  for (const Case& c : cases) {
    // New streams for each case, so a reason left by an earlier case cannot satisfy this one.
    std::ostringstream o, e;
    EXPECT_EQ(artrack::Detect(c.targets, c.images, o, e), 2);
    EXPECT_THAT(e.str(), HasSubstr(c.reason));
  }
  std::ostringstream o, e;
  EXPECT_EQ(artrack::Track({{"graf", kPictures + "graf1.png"}}, kPictures + "missing.mp4", o, e), 2);
  EXPECT_THAT(e.str(), HasSubstr("missing.mp4"));
  artrack::TargetArgument t;
  // The text is split at the first equals sign, so a picture's file name may contain more of them.
  // Both sides must be non-empty, as the refused texts below show.
  EXPECT_TRUE(artrack::ParseTarget("a=b=c.png", t));
  EXPECT_EQ(t.name, "a");
  EXPECT_EQ(t.picture, "b=c.png");
  for (const char* bad : {"", "=x.png", "name=", "name"}) EXPECT_FALSE(artrack::ParseTarget(bad, t)) << bad;
}

TEST_F(ArTrackTest, TrackFollowsThePictureThroughAVideo) {
  const std::string video = (temp_.Path() / "moving.mp4").string();
  std::vector<cv::Matx33d> truths;
  {
    // The inner block ends the writer's life before Track opens the file.
    media::VideoWriter writer(video, 640, 480, 30);
    // The pose changes a little from frame to frame, so there is motion to follow: the value
    // stepped by 4 runs from -60 at i = 0 to 56 at i = 29. Each homography is kept, so truths[i]
    // belongs to frame i.
    for (int i = 0; i < 30; ++i) {
      truths.push_back(
          armod::testing::ViewHomography(graf_.size(), {0.45, 0.5 * i, 10, 0, {-60.0 + 4 * i, 0}}));
      writer.WriteFrame(EngineImage(armod::testing::RenderView(graf_, truths.back(), background_)));
    }
    writer.Finish();
  }
  const std::string overlay = (temp_.Path() / "overlay.mp4").string();
  ASSERT_EQ(artrack::Track({{"graf", kPictures + "graf1.png"}}, video, out_, err_, overlay), 0) << err_.str();
  std::istringstream lines(out_.str());
  std::string line;
  int frames = 0;
  double worst = 0;
  std::vector<nlohmann::json> found;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["frame"].get<int>(), frames);
    // An assertion that stops the test, because the lines below index the first target, and the
    // overlay check needs one entry in `found` per frame.
    ASSERT_EQ(j["targets"].size(), 1u) << "frame " << frames;
    EXPECT_GT(j["targets"][0]["followedPoints"].get<int>(), 0);
    EXPECT_GE(j["oneThreadMs"].get<double>(), 0);
    found.push_back(j["targets"][0]["corners"]);
    worst = std::max(worst, CornerError(j["targets"][0]["corners"], truths[static_cast<std::size_t>(frames)],
                                        graf_.size()));
    ++frames;
  }
  EXPECT_EQ(frames, 30);
  EXPECT_LT(worst, 4.0) << "through the video codec and the smoothing";

  // The overlay is the video with each quad drawn in green: the middle of its top edge turns green.
  media::VideoDecoder drawn(overlay, assets::TextureFormat::RGB24);
  EXPECT_EQ(drawn.Width(), 640);
  EXPECT_EQ(drawn.Height(), 480);
  media::DecodedFrame frame;
  int overlayFrames = 0;
  int green = 0;
  while (drawn.ReadFrame(frame)) {
    // Overlay frame n is checked against the corners printed for frame n. at() throws if the
    // overlay has more frames than Track printed lines.
    const auto& corners = found.at(static_cast<std::size_t>(overlayFrames++));
    // Corners 0 and 1 are the ends of the top edge. With x at 100.5 and 300.5 the middle is 200.5,
    // cut to pixel 200.
    const int x = static_cast<int>((corners[0][0].get<float>() + corners[1][0].get<float>()) / 2);
    const int y = static_cast<int>((corners[0][1].get<float>() + corners[1][1].get<float>()) / 2);
    // Printed corners count y from the top, while image rows count from the bottom, so y is turned
    // over as in EngineImage.
    const std::uint8_t* p = frame.image.PixelAt(x, frame.image.height - 1 - y);
    // The source frames are grey, with equal channels, and one value cannot be above 150 and below
    // 120 at once. A pixel that passes was therefore coloured by the drawing.
    green += p[1] > 150 && p[0] < 120 && p[2] < 120 ? 1 : 0;
  }
  EXPECT_EQ(overlayFrames, 30);
  // Up to five frames may miss, since the test samples a single pixel of a line that has gone
  // through a lossy codec.
  EXPECT_GE(green, 25) << "of 30 frames";
}

TEST_F(ArTrackTest, SimulateWritesTheRoomsVideoAndATruePoseAFrame) {
  const std::string room = (temp_.Path() / "room.json").string();
  // The raw string is broken off to splice in the picture folder. The temporary stream closes
  // here, so the room file is complete before Simulate reads it.
  std::ofstream(room) << R"({"room": {"size": [4, 2.5, 4], "floor": ")" << kPictures << R"(graf1.png"},
    "camera": {"width": 160, "height": 120, "fov": 50, "fps": 10, "noise": 2, "jpeg": 80},
    "path": [{"t": 0, "position": [1, 1.5, 1], "lookAt": [2, 0, 3]},
             {"t": 0.5, "position": [2, 1.5, 1], "lookAt": [2, 0, 3]}]})";
  const std::string video = (temp_.Path() / "room.mp4").string();
  const std::string poses = (temp_.Path() / "room.jsonl").string();
  ASSERT_EQ(artrack::Simulate(room, video, poses, err_), 0) << err_.str();
  // Both ends of the path are filmed: 0.5 s at 10 frames a second is 5 steps, so 6 frames.
  EXPECT_THAT(err_.str(), HasSubstr("wrote 6 frames of 160x120"));
  // Poses that cannot be written are work that failed, not bad input.
  EXPECT_EQ(artrack::Simulate(room, (temp_.Path() / "again.mp4").string(),
                              (temp_.Path() / "missing-folder" / "poses.jsonl").string(), err_),
            1);
  std::ifstream lines(poses);
  std::string line;
  int frames = 0;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["frame"].get<int>(), frames);
    EXPECT_NEAR(j["t"].get<double>(), frames * 0.1, 1e-6);
    // x goes from 1 to 2 in 0.5 s, which is 0.2 a frame, so frame 3 should be at 1.6. The
    // tolerance is a quarter of a step, so poses shifted by one frame would fail.
    EXPECT_NEAR(j["position"][0].get<double>(), 1 + 0.2 * frames, 0.05);
    EXPECT_EQ(j["rotation"].size(), 4u);
    ++frames;
  }
  EXPECT_EQ(frames, 6);
  media::VideoDecoder decoder(video, assets::TextureFormat::RGB24);
  media::DecodedFrame frame;
  int decoded = 0;
  while (decoder.ReadFrame(frame)) ++decoded;
  EXPECT_EQ(decoded, 6);
  // Read after the loop has ended, so it counts on the last, unsuccessful ReadFrame leaving the
  // previous image in place.
  EXPECT_EQ(frame.image.width, 160);

  // A room file with a fault is refused, naming it, and nothing is written.
  std::ofstream(room) << R"({"room": {"size": [4, 2.5, 4]}})";
  const std::string other = (temp_.Path() / "other.mp4").string();
  // The room now lacks a path, which counts as bad input and so gives 2, unlike the unwritable
  // poses above. The empty third argument asks for no poses file.
  EXPECT_EQ(artrack::Simulate(room, other, "", err_), 2);
  EXPECT_THAT(err_.str(), HasSubstr("\"path\""));
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(ArTrackTest, OdometryWritesALineAFrameAndASummary) {
  const std::string room = (temp_.Path() / "room.json").string();
  // Pictures on the floor and two walls give the tracker detail to follow along the path.
  std::ofstream(room) << R"({"room": {"size": [4, 2.6, 5], "floor": ")" << kPictures
                      << R"(graf1.png", "north": ")" << kPictures << R"(building.jpg", "east": ")"
                      << kPictures << R"(starry_night.jpg"},
    "camera": {"width": 320, "height": 240, "fov": 60, "fps": 30},
    "path": [{"t": 0, "position": [1.2, 1.4, 1.0], "lookAt": [2.4, 0.6, 4.0]},
             {"t": 1.5, "position": [2.0, 1.4, 1.1], "lookAt": [2.6, 0.6, 4.0]}]})";
  const std::string video = (temp_.Path() / "room.mp4").string();
  ASSERT_EQ(artrack::Simulate(room, video, "", err_), 0) << err_.str();
  ASSERT_EQ(artrack::Odometry(video, {}, out_, err_), 0) << err_.str();
  std::istringstream lines(out_.str());
  std::string line;
  // ordered_json keeps keys as they were printed; plain json would sort them, and the check of
  // their order below would mean nothing.
  std::vector<nlohmann::ordered_json> frames;
  while (std::getline(lines, line)) frames.push_back(nlohmann::ordered_json::parse(line));
  // 1.5 s at 30 frames a second with both ends filmed is 46 frames, and the summary adds one line.
  ASSERT_EQ(frames.size(), 47u);
  std::vector<std::string> keys;
  for (const auto& item : frames[30].items()) keys.push_back(item.key());
  // Fixes the order of the keys as well as their names, so adding or moving a key in the output
  // must be matched here.
  EXPECT_EQ(keys, (std::vector<std::string>{"frame", "t", "status", "position", "rotation", "points",
                                            "planes", "localized"}));
  EXPECT_EQ(frames[30]["frame"], 30);
  EXPECT_EQ(frames[30]["status"], "Tracking");
  EXPECT_EQ(frames[30]["rotation"].size(), 4u);
  EXPECT_GT(frames[30]["points"].get<int>(), 100);
  const auto& summary = frames.back();
  EXPECT_EQ(summary["summary"], true);
  EXPECT_EQ(summary["frames"], 46);
  EXPECT_GE(summary["tracked"].get<int>(), 30);
  EXPECT_GE(summary["keyframes"].get<int>(), 2);
  EXPECT_GT(summary["medianMs"].get<double>(), 0);

  EXPECT_EQ(artrack::Odometry((temp_.Path() / "missing.mp4").string(), {}, out_, err_), 2);
  EXPECT_THAT(err_.str(), HasSubstr("missing.mp4"));

  // The map written at the end is localised in by a second run over the same video.
  artrack::OdometryOptions mapping;
  mapping.mapOut = (temp_.Path() / "room.map").string();
  // A stream of its own, because out_ already holds the lines of the run without a map.
  std::ostringstream first;
  ASSERT_EQ(artrack::Odometry(video, mapping, first, err_), 0) << err_.str();
  ASSERT_TRUE(std::filesystem::exists(mapping.mapOut));
  // No .part file may stay beside the finished map.
  EXPECT_FALSE(std::filesystem::exists(mapping.mapOut + ".part"));
  artrack::OdometryOptions localising;
  localising.mapIn = mapping.mapOut;
  std::ostringstream second;
  ASSERT_EQ(artrack::Odometry(video, localising, second, err_), 0) << err_.str();
  std::istringstream again(second.str());
  std::string last;
  int localized = 0;
  while (std::getline(again, line)) {
    last = line;
    // Adds 1 for true and 0 for false; a line without the key counts as false instead of throwing.
    localized += nlohmann::json::parse(line).value("localized", false);
  }
  EXPECT_GT(localized, 30);
  // `last` holds the final line, the summary. The frame number in it counts from 0, so 0 is a
  // valid answer.
  EXPECT_GE(nlohmann::json::parse(last)["localizedFrame"].get<int>(), 0);

  // A map that cannot be written is work that failed, not bad input.
  artrack::OdometryOptions unwritable;
  // The folder does not exist and is not created for the caller, so writing the map fails.
  unwritable.mapOut = (temp_.Path() / "missing-folder" / "room.map").string();
  std::ostringstream discarded;
  EXPECT_EQ(artrack::Odometry(video, unwritable, discarded, err_), 1);
  EXPECT_THAT(err_.str(), HasSubstr("room.map: cannot be written"));

  // A file that is no map is refused before any line is written.
  const std::string bad = (temp_.Path() / "bad.map").string();
  std::ofstream(bad) << "not a map";
  artrack::OdometryOptions refused;
  refused.mapIn = bad;
  std::ostringstream none;
  EXPECT_EQ(artrack::Odometry(video, refused, none, err_), 2);
  EXPECT_THAT(err_.str(), HasSubstr("not a motion tracking map"));
  // The map is checked before tracking starts, so a refused run prints no frames that could be
  // taken for results.
  EXPECT_EQ(none.str(), "");
}

TEST(IntrinsicsTextTest, TakesFourNumbersWithPositiveFocalLengths) {
  // Exactly four numbers separated by commas pass. Three or five, other separators, letters, a
  // first number of zero or below, and even one trailing space are refused.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"500,500,320,240", true},   {"512.5,510,319.5,239.5", true},
               {"500,500,320", false},      {"500,500,320,240,1", false},
               {"-500,500,320,240", false}, {"0,500,320,240", false},
               {"500;500;320;240", false},  {"", false},
               {"a,b,c,d", false},          {"500,500,320,240 ", false}};
  for (const auto& c : cases) EXPECT_EQ(vision::ParseIntrinsicsText(c.text).has_value(), c.valid) << c.text;
  // An empty optional never equals a value, so this also fails if parsing does. Exact comparison
  // works because these halves and whole numbers have exact double values.
  EXPECT_EQ(vision::ParseIntrinsicsText("512.5,510,319.5,239.5"),
            (std::array<double, 4>{512.5, 510, 319.5, 239.5}));
}

}  // namespace
