// Recognition, tracking and pose on real photographs seen through known homographies.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <opencv2/features2d.hpp>
#include <set>

#include "platform/vision/features.h"
#include "platform/vision/one_euro_filter.h"
#include "platform/vision/picture.h"
#include "platform/vision/planar_pose.h"
#include "platform/vision/tracker.h"
#include "tests/platform/vision/synthetic_view.h"

namespace {

using armod::testing::CameraEffects;
using armod::testing::LoadGrey;
using armod::testing::RenderView;
using armod::testing::ViewHomography;
using armod::testing::ViewPlacement;

std::string DataPath(const std::string& name) {
  return std::string(ARMOD_TEST_DATA_DIR) + "/pictures/" + name;
}

// Pictures decoded and prepared once for the whole program.
const cv::Mat& Grey(const std::string& name) {
  // The maps below keep their nodes in place when others are inserted, so a reference returned
  // earlier stays good while more pictures load. Tests rely on this when they hold two pictures at
  // once.
  static std::map<std::string, cv::Mat> loaded;
  auto it = loaded.find(name);
  // A picture that cannot be read throws out of LoadGrey before anything is stored, so no empty
  // entry is left behind for the next caller.
  if (it == loaded.end()) it = loaded.emplace(name, LoadGrey(DataPath(name))).first;
  return it->second;
}
// The picture is handed out as a shared pointer to const, so several databases can hold the same
// prepared features without extracting them again.
std::shared_ptr<const vision::Picture> Prepared(const std::string& name) {
  static std::map<std::string, std::shared_ptr<const vision::Picture>> prepared;
  auto it = prepared.find(name);
  if (it == prepared.end()) it = prepared.emplace(name, vision::MakePicture(Grey(name))).first;
  return it->second;
}

// The order is part of the expected results: a picture's index here is its id in Library, so
// graf1.png must stay 0 and astronaut.png 3. The loops that fill a database count to 5 and have to
// follow the length of this list.
const char* const kPictures[] = {"graf1.png", "building.jpg", "starry_night.jpg", "astronaut.png",
                                 "messi5.jpg"};

// A database of the five pictures, ids by position.
struct Library {
  // Tests keep a Library in a function-local static, so it is filled once per test body, on first
  // use. They share it between runs and must leave it unchanged; a test that adds or removes
  // pictures makes its own database.
  vision::PictureDatabase database;
  Library() {
    for (int i = 0; i < 5; ++i) database.Add(i, Prepared(kPictures[i]));
  }
};

TEST(VisionFeaturesTest, PictureFeaturesCoverThePictureAtSeveralScales) {
  const cv::Mat& grey = Grey("graf1.png");
  const vision::Features f = vision::ExtractPictureFeatures(grey);
  // Row i of the descriptors belongs to keypoint i, so the two counts have to agree.
  ASSERT_EQ(f.descriptors.rows, static_cast<int>(f.keypoints.size()));
  ASSERT_GT(f.keypoints.size(), 300u);
  int cells[3][3] = {};
  float smallest = 1e9f, largest = 0;
  for (const cv::KeyPoint& k : f.keypoints) {
    // Sorts the keypoint into a 3 by 3 grid. In a picture 600 rows high, y = 250 gives 250 * 3 /
    // 600 = 1.25, row 1. The min keeps a keypoint at the far edge, which would give 3, inside the
    // array.
    ++cells[std::min(2, static_cast<int>(k.pt.y * 3 / grey.rows))]
           [std::min(2, static_cast<int>(k.pt.x * 3 / grey.cols))];
    smallest = std::min(smallest, k.size);
    largest = std::max(largest, k.size);
  }
  for (auto& row : cells) {
    // An even spread would put a ninth of the keypoints in each cell; 45 is 9 * 5, so a fifth of
    // that share is enough. With 900 keypoints the even share is 100 and a cell needs 20.
    for (int n : row)
      EXPECT_GE(n, static_cast<int>(f.keypoints.size()) / 45)
          << "a ninth of the picture has almost no features";
  }
  EXPECT_GT(largest / smallest, 6) << "features come from one scale only";
}

TEST(VisionFeaturesTest, NearestTwoDescriptorsAgreeWithOpenCvsBruteForce) {
  cv::Mat query(40, vision::Features::kDescriptorBytes, CV_8U);
  cv::Mat train(60, vision::Features::kDescriptorBytes, CV_8U);
  cv::RNG random(7);
  random.fill(query, cv::RNG::UNIFORM, 0, 256);
  random.fill(train, cv::RNG::UNIFORM, 0, 256);
  // Makes row 11 of `train` equal to row 3 of `query`, so one answer is known without the
  // reference matcher: distance 0 at index 11.
  query.row(3).copyTo(train.row(11));  // an exact match
  const std::vector<vision::NearestTwo> nearest = vision::MatchNearestTwo(query, train);
  std::vector<std::vector<cv::DMatch>> knn;
  cv::BFMatcher(cv::NORM_HAMMING).knnMatch(query, train, knn, 2);
  ASSERT_EQ(nearest.size(), knn.size());
  // Distances are compared and indexes are not, because two rows at the same distance may be
  // picked in either order by the two matchers.
  for (std::size_t i = 0; i < knn.size(); ++i) {
    EXPECT_EQ(nearest[i].distance, static_cast<int>(knn[i][0].distance)) << i;
    EXPECT_EQ(nearest[i].secondDistance, static_cast<int>(knn[i][1].distance)) << i;
  }
  EXPECT_EQ(nearest[3].index, 11);
  EXPECT_EQ(nearest[3].distance, 0);

  // The one-row range is a matrix of its own, so the index expected is 0 and not the 5 the row has
  // in `train`.
  const auto alone = vision::MatchNearestTwo(query.rowRange(0, 1), train.rowRange(5, 6));
  EXPECT_EQ(alone[0].index, 0);
  EXPECT_GT(alone[0].secondDistance, 256) << "no second descriptor: farther than any";
  // With nothing to match against, the query row still gets its entry, marked by index -1, so
  // results stay aligned with query rows.
  EXPECT_EQ(vision::MatchNearestTwo(query.rowRange(0, 1), cv::Mat())[0].index, -1);
}

TEST(VisionFeaturesTest, FeaturesSurviveTheirBytesAndBadBytesAreRefused) {
  const vision::Features f = vision::ExtractPictureFeatures(Grey("messi5.jpg"));
  const std::vector<std::uint8_t> bytes = vision::EncodeFeatures(f);
  const vision::Features back = vision::DecodeFeatures(bytes);
  ASSERT_EQ(back.keypoints.size(), f.keypoints.size());
  // The Hamming norm counts differing bits over the whole matrix, so 0 means the descriptors came
  // back bit for bit.
  EXPECT_EQ(cv::norm(back.descriptors, f.descriptors, cv::NORM_HAMMING), 0);
  EXPECT_EQ(back.keypoints[7].pt, f.keypoints[7].pt);
  EXPECT_EQ(back.keypoints[7].octave, f.keypoints[7].octave);
  // Only the tail is missing here, so the start of the data still reads as valid and the shortfall
  // has to be noticed further on.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 5);
  EXPECT_THAT([&] { vision::DecodeFeatures(cut); },
              ::testing::ThrowsMessage<vision::FeatureError>(::testing::HasSubstr("vision features: ")));
  std::vector<std::uint8_t> huge = bytes;
  // One changed byte near the start, with the length left as it was. The decoder has to refuse it
  // with its message about keypoints that do not fit.
  huge[3] = 0x7f;
  EXPECT_THAT([&] { vision::DecodeFeatures(huge); },
              ::testing::ThrowsMessage<vision::FeatureError>(::testing::HasSubstr("keypoints do not fit")));
  EXPECT_THAT([&] { vision::DecodeFeatures({}); }, ::testing::ThrowsMessage<vision::FeatureError>(
                                                       ::testing::HasSubstr("vision features: truncated")));
}

struct DetectCase {
  const char* name;
  ViewPlacement placement;
  CameraEffects effects;
  // The largest distance allowed between a found corner and its true place in the frame. It is
  // looser for harder views: 1 for head-on, 3 for a picture a tenth of the view wide.
  double maxCornerError;  // pixels
};

class VisionDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(VisionDetectTest, FindsThePictureWithItsCorners) {
  // The parameterised cases all run this one body, so the static is built by the first of them and
  // reused by the rest when they run in one process.
  static Library library;
  const DetectCase& c = GetParam();
  const cv::Mat& picture = Grey("graf1.png");
  const cv::Matx33d truth = ViewHomography(picture.size(), c.placement);
  // The background is a real photograph that is not in the database, so the frame also holds
  // features that belong to no picture in it.
  const cv::Mat frame = RenderView(picture, truth, Grey("coffee.png"), c.effects);
  const vision::Detector detector;
  const auto found = detector.Detect(library.database, frame, vision::ExtractFrameFeatures(frame), 5);
  // The database holds four other pictures, so a size of exactly one also rules out false finds
  // beside the right one.
  ASSERT_EQ(found.size(), 1u) << c.name;
  EXPECT_EQ(found[0].id, 0);
  const double error =
      vision::MaxCornerDistance(found[0].corners, vision::ProjectCorners(truth, picture.size()));
  EXPECT_LT(error, c.maxCornerError) << c.name;
}

// The inner braces fill ViewPlacement and CameraEffects by position, so reordering those fields
// would silently change the cases. {0.5, 10, 50, 20} is half the view wide, rolled 10, tilted 50,
// panned 20; {0, 0, 1, 0, 40} is no blur, no noise, unit gain, nothing covered, JPEG quality 40. A
// width share of 0.1 makes the picture 0.1 * 640 = 64 pixels wide head-on.
INSTANTIATE_TEST_SUITE_P(
    Views, VisionDetectTest,
    ::testing::Values(DetectCase{"head-on", {0.5}, {}, 1.0}, DetectCase{"rolled 45", {0.5, 45}, {}, 1.5},
                      DetectCase{"upside down", {0.5, 180}, {}, 1.5}, DetectCase{"small", {0.2}, {}, 2.0},
                      DetectCase{"a tenth of the view", {0.1}, {}, 3.0},
                      DetectCase{"12 percent, rolled 30", {0.12, 30}, {0, 3}, 3.0},
                      DetectCase{"large", {0.9}, {}, 1.5}, DetectCase{"tilted 45", {0.5, 0, 45}, {}, 2.0},
                      DetectCase{"tilted 55", {0.5, 0, 55}, {}, 2.0},
                      DetectCase{"panned 60", {0.5, 0, 0, 60}, {}, 2.0},
                      DetectCase{"tilted 50 and panned 20", {0.5, 10, 50, 20}, {}, 2.0},
                      DetectCase{"off centre", {0.35, 0, 0, 0, {150, -90}}, {}, 1.5},
                      DetectCase{"blurred", {0.5}, {1.5}, 2.0}, DetectCase{"noisy", {0.5, 20}, {0, 8}, 2.0},
                      DetectCase{"dark", {0.5}, {0, 2, 0.4}, 2.0},
                      DetectCase{"jpeg", {0.5, 30}, {0, 0, 1, 0, 40}, 2.0},
                      DetectCase{"40 percent covered", {0.5}, {0, 0, 1, 0.4}, 2.0}),
    [](const auto& info) {
      // Test names may not hold spaces or punctuation and must differ from one another, so "tilted
      // 45" becomes "tilted_45". Two case names that differ only in such characters would collide.
      std::string name = info.param.name;
      for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(VisionDetectionTest, APictureNotInViewIsNeverFound) {
  static Library library;
  const vision::Detector detector;
  // Other photographs fill the view; none of them is in the database.
  for (const char* shown : {"coffee.png", "chelsea.png", "leuvenA.jpg", "box.png"}) {
    // At a share of 0.95 the photograph is 608 of the frame's 640 pixels wide, with noise of sigma
    // 3 over it.
    const cv::Mat frame =
        RenderView(Grey(shown), ViewHomography(Grey(shown).size(), {0.95}), Grey("coffee.png"), {0, 3});
    EXPECT_TRUE(detector.Detect(library.database, frame, vision::ExtractFrameFeatures(frame), 5).empty())
        << shown;
  }
}

TEST(VisionDetectionTest, OverlappingCropsOfOnePhotographAreToldApart) {
  // The left and right two thirds of one photograph share a third of their pixels.
  const cv::Mat& whole = Grey("building.jpg");
  // The crops take columns 0 to 2 * third and third to 3 * third, so the middle third is in both
  // and makes up half of each. For a width of 1000, third is 333 and they span 0 to 665 and 333 to
  // 998.
  const int third = whole.cols / 3;
  // A crop of a cv::Mat is a view into the same pixels; clone gives it memory of its own, apart
  // from the cached photograph.
  const cv::Mat left = whole(cv::Rect(0, 0, 2 * third, whole.rows)).clone();
  const cv::Mat right = whole(cv::Rect(third, 0, 2 * third, whole.rows)).clone();
  vision::PictureDatabase database;
  database.Add(1, vision::MakePicture(left));
  database.Add(2, vision::MakePicture(right));
  const vision::Detector detector;
  for (int shown : {1, 2}) {
    const cv::Mat& picture = shown == 1 ? left : right;
    const cv::Mat frame = RenderView(picture, ViewHomography(picture.size(), {0.6, 10}), Grey("coffee.png"));
    const auto found = detector.Detect(database, frame, vision::ExtractFrameFeatures(frame), 5);
    // Half of the other crop is also in view, so many of its descriptors have a true counterpart
    // in the frame. It must still not be reported as a second find.
    ASSERT_EQ(found.size(), 1u) << "shown " << shown;
    EXPECT_EQ(found[0].id, shown);
  }
}

// Pictures that join the index one at a time, each after a query, as a tracker's targets load one per
// frame, are found as well as in an index built once for all of them; a replaced or removed picture is
// gone from it.
TEST(VisionDetectionTest, PicturesAddedBetweenQueriesAreFoundAsInOneBuiltForAll) {
  static Library library;
  vision::PictureDatabase growing;
  const vision::Detector detector;
  auto view = [](const char* name) {
    return RenderView(Grey(name), ViewHomography(Grey(name).size(), {0.5, 15}), Grey("coffee.png"));
  };
  // Reduces a detection to its set of ids, so that two databases can be compared without regard to
  // the order of the finds.
  auto found = [&](const vision::PictureDatabase& database, const cv::Mat& frame) {
    std::set<int> ids;
    for (const auto& d : detector.Detect(database, frame, vision::ExtractFrameFeatures(frame), 5))
      ids.insert(d.id);
    return ids;
  };
  for (int i = 0; i < 5; ++i) {
    growing.Add(i, Prepared(kPictures[i]));
    // Pictures added earlier are looked for again after each new one, so a join that disturbs
    // older entries shows up at once: 1 + 2 + 3 + 4 + 5 = 15 views in all.
    for (int shown = 0; shown <= i; ++shown) {
      const cv::Mat frame = view(kPictures[shown]);
      EXPECT_EQ(found(growing, frame), (std::set<int>{shown})) << kPictures[shown] << " after " << i + 1;
      EXPECT_EQ(found(growing, frame), found(library.database, frame)) << kPictures[shown];
    }
  }
  // Adding under an id already in use replaces its picture: the old one must no longer be found,
  // and the new one must answer to id 0.
  growing.Add(0, Prepared("leuvenA.jpg"));
  EXPECT_TRUE(found(growing, view(kPictures[0])).empty()) << "the replaced picture is still found";
  EXPECT_EQ(found(growing, view("leuvenA.jpg")), (std::set<int>{0}));
  growing.Remove(3);
  EXPECT_TRUE(found(growing, view(kPictures[3])).empty()) << "the removed picture is still found";
  // The removed picture returns under a new id. Expecting exactly {5} also shows that nothing
  // still answers for it as 3.
  growing.Add(5, Prepared(kPictures[3]));
  EXPECT_EQ(found(growing, view(kPictures[3])), (std::set<int>{5}));
}

TEST(VisionDetectionTest, TwoPicturesInOneViewAreBothFound) {
  static Library library;
  const cv::Mat& a = Grey("graf1.png");
  const cv::Mat& b = Grey("astronaut.png");
  cv::Mat frame = RenderView(a, ViewHomography(a.size(), {0.4, 0, 0, 0, {-150, 0}}), Grey("coffee.png"));
  // The first frame serves as the background of the second. The pictures do not overlap: 0.4 * 640
  // = 256 pixels centred 150 left of the middle, and 224 pixels centred 160 right of it, leave a
  // gap of about 70.
  frame = RenderView(b, ViewHomography(b.size(), {0.35, 0, 0, 0, {160, 0}}), frame);
  const auto found =
      vision::Detector().Detect(library.database, frame, vision::ExtractFrameFeatures(frame), 5);
  std::set<int> ids;
  for (const auto& d : found) ids.insert(d.id);
  EXPECT_EQ(ids, (std::set<int>{0, 3}));
}

// A real photograph pair: the frame is the photograph itself warped by a known homography.
TEST(VisionDetectionTest, RecoversAKnownHomographyOfARealPhotograph) {
  const cv::Mat& photo = Grey("leuvenA.jpg");
  vision::PictureDatabase database;
  database.Add(7, vision::MakePicture(photo));
  // Maps picture pixels straight to frame pixels, with perspective in its last row; the picture's
  // origin, for one, lands at (90, 70). No camera model or background is involved, unlike in
  // RenderView.
  const cv::Matx33d h(0.55, 0.08, 90, -0.05, 0.6, 70, 0.0002, 0.0001, 1);
  cv::Mat frame;
  cv::warpPerspective(photo, frame, cv::Mat(h), armod::testing::kViewSize, cv::INTER_AREA);
  const auto found = vision::Detector().Detect(database, frame, vision::ExtractFrameFeatures(frame), 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_LT(vision::MaxCornerDistance(found[0].corners, vision::ProjectCorners(h, photo.size())), 1.5);
}

// `truth` must be the homography of the very frame last given to Update, or the picture's motion
// between frames is counted as error.
double TrackError(const vision::TrackedPicture& t, const cv::Matx33d& truth, cv::Size size) {
  return vision::MaxCornerDistance(t.rawCorners, vision::ProjectCorners(truth, size));
}

TEST(VisionTrackerTest, FollowsAMovingPictureAndLosesItWhenTakenAway) {
  const cv::Mat& picture = Grey("starry_night.jpg");
  vision::Tracker tracker;
  tracker.Database().Add(3, Prepared("starry_night.jpg"));
  double worst = 0;
  int tracked = 0;
  constexpr int kFrames = 90;
  for (int i = 0; i < kFrames; ++i) {
    // Sideways and nearer, turning: 3 to 4 pixels a frame.
    ViewPlacement at{0.35 + 0.002 * i, 0.5 * i, 10 + 0.2 * i, 0, {-120.0 + 3 * i, 20 * std::sin(i * 0.1)}};
    // Over the 90 frames the centre moves from 120 pixels left to 147 right, the width share grows
    // from 0.35 to 0.528 and the roll reaches 44.5 degrees.
    const cv::Matx33d truth = ViewHomography(picture.size(), at);
    // The frame number seeds the noise, so it differs from frame to frame yet is the same in each
    // run.
    const auto& now = tracker.Update(
        RenderView(picture, truth, Grey("coffee.png"), {0, 2, 1, 0, 0, static_cast<unsigned>(i)}), i / 30.0);
    // A frame without the picture adds nothing to `worst`; it shows in `tracked` instead, which
    // may fall short of the frame count by one at most.
    if (now.size() == 1) {
      ++tracked;
      worst = std::max(worst, TrackError(now[0], truth, picture.size()));
    }
  }
  EXPECT_GE(tracked, kFrames - 1) << "found on the first frame and then kept";
  EXPECT_LT(worst, 3.0);
  int lostAfter = -1;
  // Stops at the first update that returns nothing. If the picture is never lost, `lostAfter`
  // stays -1 and the first check below fails.
  for (int i = 0; i < 20 && lostAfter < 0; ++i) {
    cv::Mat empty;
    cv::resize(Grey("coffee.png"), empty, armod::testing::kViewSize, 0, 0, cv::INTER_AREA);
    // The times carry on from the 90 frames before, as the tracker has state from them.
    if (tracker.Update(empty, (kFrames + i) / 30.0).empty()) lostAfter = i;
  }
  EXPECT_GE(lostAfter, 0);
  EXPECT_LE(lostAfter, 5) << "frames until a picture taken away is lost";
}

// A runner that keeps the work it is given until the test runs it, as a drain before each frame would.
struct HeldRunner {
  std::vector<std::function<void()>> held;
  int calls = 0;
  // The returned function captures `this`, so the HeldRunner must stay in place and outlive the
  // tracker that holds it. The tests declare it before the tracker, which destroys it after.
  vision::Tracker::SearchRunner Runner() {
    return [this](std::function<void()> work) {
      ++calls;
      held.push_back(std::move(work));
    };
  }
  void RunAll() {
    std::vector<std::function<void()>> now;
    // The list is swapped out before any work runs: work that hands over more would otherwise grow
    // the vector being walked. Such new work waits for the next RunAll.
    now.swap(held);
    for (auto& work : now) work();
  }
};

TEST(VisionTrackerTest, ASearchOnARunnerIsFollowedOntoTheFrameThatTakesIt) {
  const cv::Mat& picture = Grey("starry_night.jpg");
  HeldRunner runner;
  vision::Tracker tracker;
  tracker.SetSearchRunner(runner.Runner());
  tracker.Database().Add(3, Prepared("starry_night.jpg"));
  int tracked = 0;
  double worst = 0;
  for (int i = 0; i < 30; ++i) {
    // 4 pixels a frame sideways, so a find left where it was searched would be off by as much.
    const ViewPlacement at{0.4, 0.5 * i, 10, 0, {-60.0 + 4 * i, 0}};
    const cv::Matx33d truth = ViewHomography(picture.size(), at);
    const auto& now = tracker.Update(RenderView(picture, truth, Grey("coffee.png")), i / 30.0);
    if (i == 0) {
      EXPECT_TRUE(now.empty()) << "the frame never waits for its search";
      EXPECT_TRUE(tracker.Searched());
    } else if (now.size() == 1) {
      // `found` marks just the frame on which the search's result is taken, frame 1; from then on
      // the picture is followed and the flag is off.
      EXPECT_EQ(now[0].found, i == 1) << "frame " << i;
      ++tracked;
      worst = std::max(worst, TrackError(now[0], truth, picture.size()));
    }
    // Running the work after Update means that a search handed over on frame i finishes before
    // frame i + 1, which is the first that can take its result.
    runner.RunAll();
  }
  EXPECT_EQ(tracked, 29) << "found by the first search, shown from the next frame on";
  // The picture moves 4 pixels a frame, so a result shown where it was searched, one frame late,
  // would exceed this limit of 2.
  EXPECT_LT(worst, 2.0) << "carried from the searched picture to the one shown";
}

TEST(VisionTrackerTest, ARunnersSearchTakesTheNewestPictureAndForgetsPicturesRemovedMeanwhile) {
  const cv::Mat& picture = Grey("graf1.png");
  cv::Mat empty;
  cv::resize(Grey("coffee.png"), empty, armod::testing::kViewSize, 0, 0, cv::INTER_AREA);
  const cv::Mat shown = RenderView(picture, ViewHomography(picture.size(), {0.5}), Grey("coffee.png"));
  vision::TrackerOptions options;
  // With an interval of 1, the second update below is free to ask for a search although the first
  // asked just before it.
  options.searchIntervalIdle = 1;
  {
    SCOPED_TRACE("a picture handed while the search had not started takes its place");
    HeldRunner runner;
    vision::Tracker tracker(options);
    tracker.SetSearchRunner(runner.Runner());
    tracker.Database().Add(0, Prepared("graf1.png"));
    tracker.Update(empty, 0);
    tracker.Update(shown, 1 / 30.0);
    // The second update handed no new work to the runner, so the work already held has to pick up
    // the newer picture when it runs.
    EXPECT_EQ(runner.calls, 1) << "one search runs for both";
    runner.RunAll();
    // The search this update may ask for is still held, so the find can come only from the one
    // RunAll ran. The first picture shows nothing to find, which leaves the second as its source.
    EXPECT_EQ(tracker.Update(shown, 2 / 30.0).size(), 1u) << "the newer picture was searched";
  }
  {
    SCOPED_TRACE("a picture removed while its search ran");
    HeldRunner runner;
    vision::Tracker tracker(options);
    tracker.SetSearchRunner(runner.Runner());
    tracker.Database().Add(0, Prepared("graf1.png"));
    tracker.Update(shown, 0);
    // Removed after the search was handed over and before its result is taken, so the next update
    // must drop any find for id 0.
    tracker.Database().Remove(0);
    runner.RunAll();
    EXPECT_TRUE(tracker.Update(shown, 1 / 30.0).empty());
    tracker.Database().Add(0, Prepared("graf1.png"));
    // One update to hand over the search, RunAll to run it and another update to take its result:
    // the picture cannot show sooner.
    tracker.Update(shown, 2 / 30.0);
    runner.RunAll();
    EXPECT_EQ(tracker.Update(shown, 3 / 30.0).size(), 1u) << "and found once it is back";
  }
}

TEST(VisionTrackerTest, SkippingTheFramesItDoesNotWantTracksAsUpdatingOnEveryFrame) {
  const cv::Mat& picture = Grey("starry_night.jpg");
  cv::Mat empty;
  cv::resize(Grey("coffee.png"), empty, armod::testing::kViewSize, 0, 0, cv::INTER_AREA);
  vision::Tracker always;
  vision::Tracker skipping;
  always.Database().Add(3, Prepared("starry_night.jpg"));
  skipping.Database().Add(3, Prepared("starry_night.jpg"));
  int skipped = 0;
  int tracked = 0;
  // Away, then in view and moving, then away again.
  for (int i = 0; i < 40; ++i) {
    const bool inView = i >= 5 && i < 30;
    const ViewPlacement at{0.4, 0.5 * i, 10, 0, {-60.0 + 3 * i, 0}};
    const cv::Mat frame =
        inView ? RenderView(picture, ViewHomography(picture.size(), at), Grey("coffee.png")) : empty;
    const auto& expected = always.Update(frame, i / 30.0);
    // For each frame WantsFrame is asked first, then exactly one of Update and Skip is called, so
    // the skipping tracker is told of as many frames as the other.
    if (skipping.WantsFrame()) {
      skipping.Update(frame, i / 30.0);
    } else {
      skipping.Skip();
      ++skipped;
    }
    ASSERT_EQ(skipping.Current().size(), expected.size()) << "frame " << i;
    tracked += static_cast<int>(expected.size());
    // Homographies are compared for exact equality, with no tolerance: skipping has to leave the
    // tracker in the same state, not merely a similar one.
    for (std::size_t k = 0; k < expected.size(); ++k)
      EXPECT_EQ(skipping.Current()[k].homography, expected[k].homography) << "frame " << i;
    EXPECT_EQ(skipping.Searched(), always.Searched()) << "frame " << i;
  }
  // These two counts keep the comparison from passing emptily, with nothing tracked or nothing
  // skipped. The picture is in view for 25 frames, 5 to 29.
  EXPECT_GT(tracked, 20);
  EXPECT_GT(skipped, 5) << "frames between searches with nothing in view are skipped";
}

TEST(VisionTrackerTest, SearchesOnlyEveryFewFramesAndNotWhenFull) {
  vision::TrackerOptions options;
  // Room for one picture makes the tracker full as soon as graf1.png is found. The second picture
  // in the database is never in view, so a search for it would be wasted work.
  options.maxTracked = 1;
  vision::Tracker tracker(options);
  tracker.Database().Add(0, Prepared("graf1.png"));
  tracker.Database().Add(1, Prepared("astronaut.png"));
  const cv::Mat& picture = Grey("graf1.png");
  const cv::Mat frame = RenderView(picture, ViewHomography(picture.size(), {0.5}), Grey("coffee.png"));
  std::vector<bool> searched;
  for (int i = 0; i < 8; ++i) {
    const auto& now = tracker.Update(frame, i / 30.0);
    searched.push_back(tracker.Searched());
    EXPECT_EQ(now.size(), 1u) << "frame " << i;
  }
  EXPECT_EQ(searched, (std::vector<bool>{true, false, false, false, false, false, false, false}));
}

TEST(VisionTrackerTest, NonGreyOrEmptyFramesTrackNothing) {
  vision::Tracker tracker;
  tracker.Database().Add(0, Prepared("graf1.png"));
  EXPECT_TRUE(tracker.Update(cv::Mat(), 0).empty());
  // This frame has the usual size and differs from a good one only in its three channels.
  EXPECT_TRUE(tracker.Update(cv::Mat(480, 640, CV_8UC3, cv::Scalar(1, 2, 3)), 0.1).empty());
}

TEST(VisionPoseTest, RecoversThePoseThatMadeTheQuad) {
  // A picture 0.2 m wide and 0.1 m high, 0.5 m ahead, turned 30 degrees about the camera's x axis.
  const vision::Intrinsics k = armod::testing::ViewIntrinsics();
  const double angle = 30 * CV_PI / 180;
  // Picture to camera (engine axes: x right, y up, z forward); the picture faces -z, toward the camera.
  const cv::Matx33d base(1, 0, 0, 0, 0, 1, 0, -1, 0);
  const cv::Matx33d turn(1, 0, 0, 0, std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle));
  // `base` applies first, then `turn`. The corner (-0.1, 0, 0.05) becomes (-0.1, 0.05, 0) upright,
  // about (-0.1, 0.043, 0.025) once turned, and (-0.07, 0.023, 0.525) after adding `t`.
  const cv::Matx33d r = turn * base;
  const cv::Vec3d t(0.03, -0.02, 0.5);
  vision::Quad quad;
  // Corners run top left, top right, bottom right, bottom left as the camera sees them, since the
  // picture's +z points up in the view. The pose depends on this order.
  const cv::Vec3d corners[4] = {{-0.1, 0, 0.05}, {0.1, 0, 0.05}, {0.1, 0, -0.05}, {-0.1, 0, -0.05}};
  for (int i = 0; i < 4; ++i) {
    const cv::Vec3d c = r * corners[i] + t;
    // The y term is subtracted because the camera's y points up while pixel rows count downward.
    quad[static_cast<std::size_t>(i)] = cv::Point2f(static_cast<float>(k.cx + k.fx * c[0] / c[2]),
                                                    static_cast<float>(k.cy - k.fy * c[1] / c[2]));
  }
  const auto pose = vision::EstimatePlanarPose(quad, 0.2, 0.1, k);
  ASSERT_TRUE(pose);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose->translation[static_cast<std::size_t>(i)], t[i], 1e-4);
  // Both matrices are read row by row, the order in which cv::Matx stores its values.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(pose->rotation[static_cast<std::size_t>(i)], r.val[i], 1e-4) << i;
  EXPECT_FALSE(vision::EstimatePlanarPose(quad, 0, 0.1, k)) << "a picture without a size has no pose";
}

TEST(VisionOneEuroTest, StillAtRestAndCloseBehindInMotion) {
  vision::OneEuroFilter filter;
  cv::RNG rng(5);
  double squares = 0;
  for (int i = 0; i < 120; ++i) {
    const double out = filter(100 + rng.gaussian(0.5), i / 60.0);
    // The first 60 outputs are left out to let the filter settle, which is why the sum is divided
    // by 60 and not 120. Deviations are from the true 100, so a constant offset would count too.
    if (i >= 60) squares += (out - 100) * (out - 100);
  }
  EXPECT_LT(std::sqrt(squares / 60), 0.25) << "noise of 0.5 at rest, at least halved";
  double lag = 0;
  for (int i = 0; i < 60; ++i) {
    const double truth = 100 + 5 * i;  // 300 a second
    // Times go on from sample 120 and the motion starts at 100, where the filter rests, so it sees
    // no jump. Each pass overwrites `lag`; the one checked is the last, where the truth is 395 and
    // the output must be above 389.
    lag = truth - filter(truth, (120 + i) / 60.0);
  }
  EXPECT_LT(lag, 6) << "trailing a steady motion of 5 a frame";
}

}  // namespace
