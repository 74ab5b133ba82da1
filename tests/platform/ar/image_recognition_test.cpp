// Image targets recognised on the simulated camera's pixels, measured against the simulator's geometry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/image_convert.h"
#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/target_feature_cache.h"
#include "platform/ar/target_file.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/worker_gate.h"

namespace {

using ::testing::ElementsAre;

// Places pictures in the simulator's world, steps the engine, and checks which image targets
// become tracked and how far their poses put the picture corners from the simulator's own
// geometry. A target and its placed picture are tied by name, so AddTarget and Place must be given
// the same one. Loading, feature preparation and search take several frames and partly run on
// workers, so tests step a few frames between placing and checking, or hold the workers with a
// gate to look at the state in between. Targets given the fixture's journal record when they are
// shown and hidden.
constexpr float kWidth = 0.2f;  // metres

// The source folder is only read from here; the fixture copies the pictures into the shipped data,
// where the tests load them.
std::filesystem::path TestPicture(const std::string& name) {
  return std::filesystem::path(ARMOD_TEST_DATA_DIR) / "pictures" / name;
}

class JournalTarget : public ar::ImageTarget {
 public:
  // Not owned. While it is null the hooks record nothing, as for the target loaded from a data
  // file in the last test.
  std::vector<std::string>* journal = nullptr;

 protected:
  void OnTargetShown() override {
    if (journal) journal->push_back(Owner().Name() + ":shown");
  }
  void OnTargetHidden() override {
    if (journal) journal->push_back(Owner().Name() + ":hidden");
  }
};

// A picture placed in the simulator's world, as seen from its camera at the origin looking along +Z.
struct Placement {
  // Sets the distance rather than the size: the picture keeps its width of kWidth and moves away
  // until it fills this share.
  float widthShare = 0.5f;  // of the view's width, head-on
  float rollDegrees = 0;
  float tiltDegrees = 0;
  engine::Vector2 offset{0, 0};  // of its centre, in metres at its distance
};

class ImageRecognitionTest : public armod::testing::EngineTest {
 protected:
  ImageRecognitionTest() : sim_(ar::sim::DeviceSimulator::Install(Engine())) {
    auto& cameraObject = Engine().CreateObject("Camera");
    cameraObject.SetTag("MainCamera");
    camera_ = cameraObject.AddComponent<engine::Camera>();
    Engine().CreateObject("Session").AddComponentWith<ar::ArSession>(
        [&](ar::ArSession& s) { s.camera = camera_; });
    tracker_ = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
    // The folder must exist before the copies, and copy_file throws if a picture is already there,
    // so each test needs a shipped data folder without them.
    std::filesystem::create_directories(ShippedDataPath() / "pictures");
    for (const char* name : {"graf1.png", "building.jpg", "starry_night.jpg", "coffee.png"})
      std::filesystem::copy_file(TestPicture(name), ShippedDataPath() / "pictures" / name);
  }

  // The name serves both as the object's name, which CornerError looks up in the simulator, and as
  // the name of the loaded target. The returned reference belongs to the engine.
  JournalTarget& AddTarget(const std::string& name, const std::string& file) {
    auto& object = Engine().CreateObject(name);
    return *object.AddComponentWith<JournalTarget>([&](JournalTarget& t) {
      t.journal = &journal_;
      t.imageFileSource.path = "pictures/" + file;
      t.imageFileSource.name = name;
      t.imageFileSource.scale = kWidth;
      t.tracker = tracker_;
    });
  }

  void Place(const std::string& name, const Placement& p) {
    // The focal length in pixels of a 640 by 480 picture with a vertical field of view of 60
    // degrees: 240 / tan(30) is about 415.7.
    const float focal = 240 / std::tan(glm::radians(30.0f));
    // By similar triangles: for a share of 0.5 the picture must span 320 pixels, so it stands at
    // 415.7 * 0.2 / 320, about 0.26 m.
    const float distance = focal * kWidth / (p.widthShare * 640);
    // A picture lies in its local XZ plane with its normal along +Y. This turn points the normal
    // at the camera, along -Z, and the picture's top edge up.
    const engine::Quaternion facing = glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
    const engine::Quaternion roll = glm::angleAxis(glm::radians(p.rollDegrees), engine::Vector3(0, 0, 1));
    const engine::Quaternion tilt = glm::angleAxis(glm::radians(p.tiltDegrees), engine::Vector3(1, 0, 0));
    // Applied from right to left: the picture is faced to the camera, rolled about the viewing
    // axis, then tilted. With the tilt last, its axis stays the camera's horizontal one whatever
    // the roll.
    sim_.PlacePicture(name, {engine::Vector3(p.offset.x, p.offset.y, distance), tilt * roll * facing});
  }

  void UseBackground(const std::string& file) {
    // Starts from the effects in force, so only the background changes and noise or occluders
    // already set stay.
    ar::sim::CameraEffects effects = sim_.GetCameraEffects();
    effects.background = std::make_shared<ar::Image>(
        ar::DecodePicture(Engine().Files().ReadAllBytes((ShippedDataPath() / "pictures" / file).string())));
    sim_.SetCameraEffects(effects);
  }

  // The target's picture corners where its pose puts them in the camera picture, against the truth.
  double CornerError(const JournalTarget& target) {
    const auto truth = sim_.TrueCorners(target.Owner().Name());
    // With nothing to compare, the error is so large that every upper bound in the tests fails,
    // instead of a 0 that would pass.
    if (!truth || !target.Target()) return 1e9;
    const engine::Transform& t = target.GetTransform();
    // Local units are picture widths, so the half height is 0.5 over width / height: 0.375 for a
    // 4:3 picture.
    const float half = 0.5f / target.Target()->AspectRatio();
    // Top left, top right, bottom right, bottom left. The order has to be that of TrueCorners,
    // since corners are compared by index.
    const engine::Vector3 local[4] = {{-0.5f, 0, half}, {0.5f, 0, half}, {0.5f, 0, -half}, {-0.5f, 0, -half}};
    const ar::Pose toCamera = sim_.CameraPose().Inverse();
    const float focal = 240 / std::tan(glm::radians(30.0f));
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
      const engine::Vector3 c = toCamera.Apply(t.TransformPoint(local[i]));
      // Projects with the focal length Place uses, about the centre (320, 240); y is subtracted
      // because picture rows count downwards. A corner 0.1 m to the right at 0.26 m lands near x =
      // 320 + 160 = 480.
      const engine::Vector2 at(320 + focal * c.x / c.z, 240 - focal * c.y / c.z);
      // The largest of the four distances counts, so one corner that is off cannot be averaged
      // away.
      worst = std::max(worst, static_cast<double>(glm::length(at - (*truth)[static_cast<std::size_t>(i)])));
    }
    return worst;
  }

  ar::sim::DeviceSimulator& sim_;
  engine::Camera* camera_;
  ar::ImageTracker* tracker_;
  std::vector<std::string> journal_;
};

struct SweepCase {
  const char* name;
  Placement placement;
  // The table leaves the background out; the loop fills it in before the effects are set.
  ar::sim::CameraEffects effects;
  bool found;
  // Read only when the picture is expected to be found, hence the 0 in the row that is not.
  double maxCornerError;  // pixels
};

TEST_F(ImageRecognitionTest, SweepOverViewsAndCameraEffects) {
  auto& target = AddTarget("graf", "graf1.png");
  UseBackground("coffee.png");
  // For an occludedShare of 0.2 the band starts at 0.75 - 0.1 = 0.65 of the view. A head-on
  // picture of half the view's width spans 0.25 to 0.75, so the band hides 0.1 of its 0.5, a
  // fifth.
  const auto effects = [](float blur, float noise, float exposure, int jpeg, float occludedShare) {
    ar::sim::CameraEffects e;
    e.blur = blur;
    e.noise = noise;
    e.exposure = exposure;
    e.jpegQuality = jpeg;
    // A band over the right part of a picture that covers the middle half of the view.
    if (occludedShare > 0) e.occluders.push_back({0.75f - 0.5f * occludedShare, 0, 1, 1});
    return e;
  };
  // The rows at 6 and 10 percent bracket the smallest size that is found: about 38 pixels wide is
  // too small, 64 is enough.
  const SweepCase cases[] = {
      {"head-on", {0.5f}, {}, true, 1.5},
      {"rolled 45", {0.5f, 45}, {}, true, 1.5},
      {"rolled 90", {0.5f, 90}, {}, true, 1.5},
      {"upside down", {0.5f, 180}, {}, true, 1.5},
      // Too few pixels for the features the picture has: not found, and never mistaken.
      {"6 percent of the view", {0.06f}, {}, false, 0},
      {"10 percent", {0.1f}, {}, true, 3.5},
      {"12 percent", {0.12f}, {}, true, 3},
      {"15 percent", {0.15f}, {}, true, 3},
      {"20 percent", {0.2f}, {}, true, 3},
      {"25 percent", {0.25f}, {}, true, 2},
      {"90 percent", {0.9f}, {}, true, 2},
      {"tilted 30", {0.5f, 0, 30}, {}, true, 2},
      {"tilted 45", {0.5f, 0, 45}, {}, true, 2},
      {"tilted 60", {0.5f, 0, 60}, {}, true, 3},
      {"tilted 40 and rolled 30", {0.4f, 30, 40}, {}, true, 2},
      {"blurred", {0.5f}, effects(1.5f, 0, 1, 0, 0), true, 2},
      {"noisy", {0.5f}, effects(0, 8, 1, 0, 0), true, 2},
      {"dark", {0.5f}, effects(0, 2, 0.4f, 0, 0), true, 2},
      {"bright", {0.5f}, effects(0, 2, 1.6f, 0, 0), true, 3},
      {"jpeg at 30", {0.5f, 20}, effects(0, 0, 1, 30, 0), true, 2},
      {"20 percent covered", {0.5f}, effects(0, 0, 1, 0, 0.2f), true, 2},
      {"40 percent covered", {0.5f}, effects(0, 0, 1, 0, 0.4f), true, 3},
      {"all effects at once", {0.4f, 30, 30}, effects(1, 4, 0.7f, 60, 0.2f), true, 3},
  };
  // Taken before the loop, because each case replaces all effects and would otherwise lose the
  // background picture.
  const ar::sim::CameraEffects plain = sim_.GetCameraEffects();
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    ar::sim::CameraEffects e = c.effects;
    e.background = plain.background;
    sim_.SetCameraEffects(e);
    Place("graf", c.placement);
    // Loaded, prepared, searched for on a worker, and shown the frame after the search.
    StepFrames(4);
    EXPECT_EQ(target.IsTracked(), c.found);
    // A picture that was wrongly missed is already reported above; its stale pose would only add a
    // second, misleading failure.
    if (c.found && target.IsTracked()) {
      EXPECT_LT(CornerError(target), c.maxCornerError);
    }
    // Taken away before the next case, so each is found afresh.
    sim_.RemovePicture("graf");
    StepFrames(8);
    // Stops the sweep: a target still tracked from this case would make the next one pass without
    // being found.
    ASSERT_FALSE(target.IsTracked()) << "still tracked once taken away";
  }
}

TEST_F(ImageRecognitionTest, FramesDoNotWaitForAPictureBeingPreparedAndItIsFoundOnceItIs) {
  auto& target = AddTarget("graf", "graf1.png");
  UseBackground("coffee.png");
  Place("graf", {0.5f});
  StepFrames();  // started: its picture decodes
  // Lets the decoding finish before the gate closes, so that what the gate holds is the feature
  // preparation and not the loading.
  Drain();
  {
    // The picture's features are prepared on a worker: held, recognition goes on without the picture.
    armod::testing::WorkerPoolGate gate(Engine());
    // Six frames are more than the four in which the other tests find a picture, so a target still
    // untracked is down to the held worker.
    for (int i = 0; i < 6; ++i) Engine().Step(kFrameSeconds);
    ASSERT_NE(target.Target(), nullptr) << "the picture itself has loaded";
    EXPECT_FALSE(target.IsTracked());
  }
  // The gate has gone out of scope by now, so the preparation can run and the search can take the
  // picture in.
  ASSERT_TRUE(StepUntil([&] { return target.IsTracked(); }, "the picture to be found", 10));
  EXPECT_LT(CornerError(target), 1.5);
}

// A target's picture is prepared on a worker from the target's own pixels, which a target disposed meanwhile
// leaves to the job; a copy made before keeps them too.
TEST_F(ImageRecognitionTest, ATargetDisposedWhileItsPictureIsPreparedLeavesThePreparationWhole) {
  const ar::Image pixels = ar::DecodePicture(
      Engine().Files().ReadAllBytes((ShippedDataPath() / "pictures" / "graf1.png").string()));
  auto& cache = ar::TargetFeatureCache::Of(Engine());
  auto disposed = std::make_shared<ar::Target>("gone", "gone", pixels, kWidth);
  // Made before the disposal, so it still has the pixels when the original lets go of them.
  const std::shared_ptr<const ar::Target> copy = disposed->Copy();
  {
    // Keeps both preparations from running until the original is disposed, which is the order of
    // events under test.
    armod::testing::WorkerPoolGate gate(Engine());
    cache.Prefetch(disposed);
    cache.Prefetch(copy);
    disposed->Dispose();
    // Ready means only that there is nothing to wait for, not that features exist: Get gives null
    // for the same target below.
    EXPECT_TRUE(cache.IsReady(disposed)) << "a disposed target has nothing to wait for";
    EXPECT_FALSE(cache.IsReady(copy)) << "held on the worker";
  }
  // No frame is stepped after the gate opens, so this call itself has to see the preparation
  // through.
  const auto prepared = cache.Get(copy);
  ASSERT_NE(prepared, nullptr);
  EXPECT_EQ(prepared->size, cv::Size(pixels.Width(), pixels.Height()));
  EXPECT_GT(prepared->features.keypoints.size(), 100u);
  EXPECT_EQ(cache.Get(disposed), nullptr);
  // The preparation worked from these pixels and must leave them unchanged.
  EXPECT_EQ(copy->Picture().Buffer(), pixels.Buffer());
  Drain();
}

TEST_F(ImageRecognitionTest, PicturesNotInViewAreNeverFound) {
  auto& target = AddTarget("graf", "graf1.png");
  // Another photograph fills the view; the target's picture is behind the camera, facing it.
  UseBackground("starry_night.jpg");
  // Read back after UseBackground, so that adding noise keeps the photograph. Noise makes every
  // camera picture a new one, which gives each of the 30 frames its own chance of a false match.
  ar::sim::CameraEffects e = sim_.GetCameraEffects();
  e.noise = 3;
  sim_.SetCameraEffects(e);
  sim_.PlacePicture(
      "graf", {engine::Vector3(0, 0, -0.3f), glm::angleAxis(glm::radians(90.0f), engine::Vector3(1, 0, 0))});
  for (int i = 0; i < 30; ++i) {
    StepFrames();
    ASSERT_FALSE(target.IsTracked()) << "frame " << i;
  }
  // The exact list matters: a picture found for a moment would add a further pair of entries.
  EXPECT_THAT(journal_, ElementsAre("graf:shown", "graf:hidden")) << "only hidden once at its start";
}

TEST_F(ImageRecognitionTest, SimilarPicturesAreToldApart) {
  // Two thirds of one photograph each, overlapping in the middle third.
  const ar::Image whole = ar::DecodePicture(
      Engine().Files().ReadAllBytes((ShippedDataPath() / "pictures" / "building.jpg").string()));
  // Rounded down, so the right crop, which ends at three thirds, stays inside the picture.
  const int third = whole.Width() / 3;
  // With a width of 900, from = 0 takes columns 0 to 599 and from = 300 takes 300 to 899, so
  // columns 300 to 599 are in both. Rows are copied as bytes, three to a pixel.
  const auto crop = [&](int from) {
    ar::Image part(2 * third, whole.Height());
    for (int y = 0; y < whole.Height(); ++y)
      std::copy_n(whole.Pixel(from, y), 2 * third * 3, part.Pixel(0, y));
    return part;
  };
  JournalTarget* targets[2];
  const char* names[2] = {"left", "right"};
  for (int i = 0; i < 2; ++i) {
    auto& object = Engine().CreateObject(names[i]);
    targets[i] = object.AddComponentWith<JournalTarget>([&](JournalTarget& t) {
      t.journal = &journal_;
      // Makes the component use givenTarget, as these crops exist only in memory and have no file
      // to load.
      t.sourceKind = ar::TargetSourceKind::Target;
      t.givenTarget =
          std::make_shared<ar::Target>(ar::Target::NewUniqueId(), names[i], crop(i * third), kWidth);
      t.tracker = tracker_;
    });
  }
  UseBackground("coffee.png");
  for (int shown = 0; shown < 2; ++shown) {
    Place(names[shown], {0.6f, 10});
    StepFrames(4);
    EXPECT_TRUE(targets[shown]->IsTracked()) << names[shown];
    EXPECT_FALSE(targets[1 - shown]->IsTracked()) << names[1 - shown] << " taken for " << names[shown];
    sim_.RemovePicture(names[shown]);
    // Gives the first picture time to be lost, so that it is not still tracked while the second is
    // checked.
    StepFrames(8);
  }
}

// Pictures join the search in the order their targets started, however their preparations finish: one whose
// target started later is not searched for while an earlier one is still being prepared.
TEST_F(ImageRecognitionTest, PicturesJoinTheSearchInTheOrderTheirTargetsStarted) {
  const auto given = [&](const char* name, const char* file) {
    return std::make_shared<ar::Target>(
        ar::Target::NewUniqueId(), name,
        ar::DecodePicture(Engine().Files().ReadAllBytes((ShippedDataPath() / "pictures" / file).string())),
        kWidth);
  };
  const auto add = [&](const std::shared_ptr<ar::Target>& given) -> JournalTarget& {
    auto& object = Engine().CreateObject(given->Name());
    return *object.AddComponentWith<JournalTarget>([&](JournalTarget& t) {
      t.journal = &journal_;
      t.sourceKind = ar::TargetSourceKind::Target;
      t.givenTarget = given;
      t.tracker = tracker_;
    });
  };
  const auto later = given("later", "graf1.png");
  // Get prepares the features at once, before the gate exists. Only the earlier target then has
  // work held on a worker, and only the order can keep the later one from being searched for.
  ASSERT_NE(ar::TargetFeatureCache::Of(Engine()).Get(later), nullptr)
      << "prepared before either target starts";
  UseBackground("coffee.png");
  JournalTarget* shown = nullptr;
  {
    armod::testing::WorkerPoolGate gate(Engine());
    // Added first, which gives it the earlier place in the order. It is not placed in the world,
    // as only its unfinished preparation matters.
    add(given("earlier", "building.jpg"));
    shown = &add(later);
    Place("later", {0.6f});
    for (int i = 0; i < 6; ++i) Engine().Step(kFrameSeconds);
    EXPECT_FALSE(shown->IsTracked())
        << "searched for while the target started before it was still being prepared";
  }
  EXPECT_TRUE(StepUntil([&] { return shown->IsTracked(); }, "the later picture to be found", 10));
}

TEST_F(ImageRecognitionTest, AMovingPictureStaysTrackedAndATakenAwayOneIsLostSoon) {
  auto& target = AddTarget("starry", "starry_night.jpg");
  UseBackground("coffee.png");
  ar::sim::CameraEffects e = sim_.GetCameraEffects();
  e.noise = 2;
  sim_.SetCameraEffects(e);
  Place("starry", {0.4f});
  // Loaded, prepared, searched for on a worker, and shown the frame after the search.
  StepFrames(4);
  ASSERT_TRUE(target.IsTracked());
  // The camera sways and turns: up to about 4 pixels a frame.
  std::vector<ar::Pose> path;
  for (int i = 0; i < 120; ++i) {
    const float s = static_cast<float>(i);
    // At s = 0 every sine is 0, so the path begins at the pose from which the target was found and
    // there is no jump at the start.
    path.push_back({engine::Vector3(0.04f * std::sin(s * 0.05f), 0.02f * std::sin(s * 0.08f),
                                    -0.05f * std::sin(s * 0.03f)),
                    glm::angleAxis(glm::radians(8 * std::sin(s * 0.04f)), engine::Vector3(0, 1, 0))});
  }
  sim_.SetCameraPath(path);
  double worst = 0;
  int frames = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    StepFrames();
    // Skipped frames are not forgiven: the count checked below must equal the length of the path,
    // so a single one fails the test.
    if (!target.IsTracked()) continue;
    ++frames;
    worst = std::max(worst, CornerError(target));
  }
  EXPECT_EQ(frames, static_cast<int>(path.size()));
  EXPECT_LT(worst, 4.0) << "the smoothed pose may trail a little in motion, never far";
  // Drops the entries from the start and the finding, so that the list below holds only what the
  // removal causes.
  journal_.clear();
  sim_.RemovePicture("starry");
  // Stays at -1 if the target is still tracked after ten frames, which the lower bound of 1 then
  // reports.
  int lostAfter = -1;
  for (int i = 1; i <= 10 && lostAfter < 0; ++i) {
    StepFrames();
    if (!target.IsTracked()) lostAfter = i;
  }
  EXPECT_GE(lostAfter, 1);
  EXPECT_LE(lostAfter, 5);
  EXPECT_THAT(journal_, ElementsAre("starry:hidden"));
}

// The events and the pose do not depend on how the picture was found.
TEST_F(ImageRecognitionTest, BothModesGiveTheSameEventsAndPoses) {
  struct Seen {
    std::vector<std::string> events;
    engine::Vector3 position;
    engine::Vector3 up;
  };
  std::vector<Seen> seen;
  // The oracle goes first, so seen[0] is the reference that the result found on pixels is compared
  // with.
  for (ar::ImageTrackingMode mode : {ar::ImageTrackingMode::Oracle, ar::ImageTrackingMode::Vision}) {
    ar::ArSystem::Of(Engine()).SetTrackingMode(mode);
    // Each mode gets a name of its own, so the second picture is not tied to the target of the
    // first.
    auto& target = AddTarget(mode == ar::ImageTrackingMode::Oracle ? "oracle" : "vision", "graf1.png");
    std::vector<std::string> events;
    const auto targetFoundConnection = target.TargetFound.Connect([&] { events.push_back("found"); });
    const auto targetLostConnection = target.TargetLost.Connect([&] { events.push_back("lost"); });
    const auto targetLoadConnection = target.TargetLoad.Connect(
        [&](std::shared_ptr<ar::Target>, bool ok) { events.push_back(ok ? "load" : "fail"); });
    Place(target.Owner().Name(), {0.5f, 15, 20});
    StepFrames(4);
    // The pose has to be read before the picture is removed; the events are filled in later, once
    // the loss has been recorded too.
    Seen s{{}, target.GetTransform().Position(), target.GetTransform().Up()};
    sim_.RemovePicture(target.Owner().Name());
    StepFrames(8);
    s.events = events;
    seen.push_back(s);
    // Takes the first target out before the next mode is set, so each run has just one target.
    Engine().Destroy(target.Owner());
    StepFrames();
  }
  EXPECT_THAT(seen[0].events, ElementsAre("load", "found", "lost"));
  EXPECT_EQ(seen[1].events, seen[0].events);
  EXPECT_LT(glm::length(seen[1].position - seen[0].position), 0.005f) << "within 5 mm at 20 cm";
  // Up is the picture's normal, so this allows the two planes to differ by less than 2 degrees. A
  // turn within the plane is not measured here.
  EXPECT_GT(glm::dot(seen[1].up, seen[0].up), std::cos(glm::radians(2.0f)));
}

TEST_F(ImageRecognitionTest, TargetDataFilesCarryTheFeaturesAndOldOnesStillLoad) {
  const ar::Image picture = ar::DecodePicture(
      Engine().Files().ReadAllBytes((ShippedDataPath() / "pictures" / "graf1.png").string()));
  const ar::Target target("feedbeef", "graf", picture, kWidth);
  const std::vector<std::uint8_t> bytes = ar::EncodeTargetFile(target);
  // The version follows the four letters that open the file.
  EXPECT_EQ(bytes[4], ar::kTargetFileVersion);
  const auto loaded = ar::DecodeTargetFile(bytes);
  ASSERT_TRUE(loaded->Features());
  EXPECT_GT(loaded->Features()->keypoints.size(), 300u);
  EXPECT_EQ(ar::EncodeTargetFile(*loaded), bytes) << "stored features are written back as they are";
  // A file without features, and one whose features are cut, its checksum made right.
  auto v1 = bytes;
  // Bytes 8 to 11 hold the header's length, lowest byte first: 44, 1, 0, 0 would be 44 + 256 =
  // 300. The JSON text starts right after them, at byte 12.
  const std::uint32_t headerLength = v1[8] | (v1[9] << 8) | (v1[10] << 16) | (v1[11] << 24);
  nlohmann::json header = nlohmann::json::parse(v1.begin() + 12, v1.begin() + 12 + headerLength);
  // Without this entry the header announces no features, which matches the body written below: the
  // picture's pixels and nothing after them.
  header.erase("featureBytes");
  const std::string text = header.dump();
  std::vector<std::uint8_t> old = {'A', 'R', 'T', 'D', 1, 0, 0, 0};
  // The length is taken from the shortened text, not from the old header, or the pixels would be
  // looked for in the wrong place.
  for (int i = 0; i < 4; ++i) old.push_back(static_cast<std::uint8_t>(text.size() >> (8 * i)));
  old.insert(old.end(), text.begin(), text.end());
  old.insert(old.end(), picture.Buffer().begin(), picture.Buffer().end());
  // Computed over everything written so far and appended last, so any change to the bytes must
  // come before this line.
  const auto crc = static_cast<std::uint32_t>(crc32(0, old.data(), static_cast<uInt>(old.size())));
  for (int i = 0; i < 4; ++i) old.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  const auto fromOld = ar::DecodeTargetFile(old);
  EXPECT_FALSE(fromOld->Features());
  EXPECT_EQ(fromOld->Picture().Buffer(), picture.Buffer());
  // An old file's target is still recognised: its features are computed when it loads.
  Engine().Files().WriteAllBytes((AppDataPath() / "old.etd").string(), old);
  auto& object = Engine().CreateObject("graf");
  // The target's name comes from the file, whose header still says "graf", the name under which
  // the picture is placed.
  auto* fromFile = object.AddComponentWith<JournalTarget>([&](JournalTarget& t) {
    t.sourceKind = ar::TargetSourceKind::TargetDataFile;
    t.targetDataFileSource.path = (AppDataPath() / "old.etd").string();
    t.tracker = tracker_;
  });
  Place("graf", {0.5f});
  // Loaded, prepared, searched for on a worker, and shown the frame after the search.
  StepFrames(4);
  EXPECT_TRUE(fromFile->IsTracked());
}

}  // namespace
