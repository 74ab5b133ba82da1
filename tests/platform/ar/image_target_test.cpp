// Image targets on the device simulator: hidden at start, shown while tracked, hidden when lost.

#include "platform/ar/image_target.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/image_convert.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/picture_cache.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/target_file.h"
#include "platform/assets/image_codec.h"
#include "platform/vision/features.h"
#include "tests/platform/ar/ar_session_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/worker_gate.h"

namespace {

using ::testing::ElementsAre;

// An image target that writes down when it is shown and hidden, as the module's targets react.
class RecordingTarget : public ar::ImageTarget {
 public:
  // Null until a test sets it, and Note then writes nothing. The fixture sets it in the
  // initialiser given to AddComponentWith, early enough to catch the "shown" that a target reports
  // while it is being added.
  std::vector<std::string>* journal = nullptr;

 protected:
  void OnTargetShown() override { Note("shown"); }
  void OnTargetHidden() override { Note("hidden"); }

 private:
  // Puts the owner's object name before the event, as in "late:hidden", so that several targets
  // can write to one journal and their order can still be read from it.
  void Note(const std::string& what) {
    if (journal) journal->push_back(Owner().Name() + ":" + what);
  }
};

// A picture with a red left half and a blue right half, written as a PNG.
std::vector<std::uint8_t> TwoColourPng(int width, int height) {
  // RGB24 holds three bytes a pixel, so the loop sets red, green and blue and there is no alpha
  // byte to fill.
  assets::Image image(width, height, assets::TextureFormat::RGB24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.PixelAt(x, y);
      // Integer division puts the border at width / 2: for a width of 200, columns 0 to 99 are red
      // and 100 to 199 are blue. The camera picture test reads these two colours back.
      p[0] = x < width / 2 ? 255 : 0;
      p[1] = 0;
      p[2] = x < width / 2 ? 0 : 255;
    }
  }
  return assets::EncodePng(image);
}

// Adds one tracker and one picture on disk to the session fixture. Tests create targets through
// AddTarget or AddDataTarget, tell the simulator by name what is in view, step frames, then read
// the target's state and the shared journal.
class ImageTargetTest : public armod::testing::ArSessionTest {
 protected:
  ImageTargetTest() {
    tracker_ = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
    std::filesystem::create_directories(ShippedDataPath() / "cat");
    // The 200 by 100 size matters: the aspect ratio of 2 is checked after a load, and the test
    // that replaces this file tells the new picture from the old one by its width.
    Engine().Files().WriteAllBytes((ShippedDataPath() / "cat" / "cat.png").string(), TwoColourPng(200, 100));
  }

  // `objectName` labels the journal entries, while `sourceName` is the name that the simulator's
  // Show and Hide go by. Tests often give them different values. The fields are set in the
  // initialiser, so the target already has its source and tracker when it starts.
  RecordingTarget& AddTarget(const std::string& objectName, const std::string& sourceName, std::string path) {
    auto& object = Engine().CreateObject(objectName);
    return *object.AddComponentWith<RecordingTarget>([&](RecordingTarget& t) {
      t.journal = &journal_;
      t.imageFileSource.pathType = ar::PathType::ShippedData;
      t.imageFileSource.path = std::move(path);
      t.imageFileSource.name = sourceName;
      // The width in the scene that the placement test later expects as the target's local x
      // scale.
      t.imageFileSource.scale = 0.09f;
      t.tracker = tracker_;
    });
  }

  // A target read from a target data file at the absolute `path`.
  RecordingTarget& AddDataTarget(const std::string& objectName, std::string path) {
    // Sets neither name nor scale, since both come out of the target data file. A test therefore
    // has to show the name that was encoded there, not the object's name.
    auto& object = Engine().CreateObject(objectName);
    return *object.AddComponentWith<RecordingTarget>([&](RecordingTarget& t) {
      t.journal = &journal_;
      t.sourceKind = ar::TargetSourceKind::TargetDataFile;
      t.targetDataFileSource = {ar::PathType::Absolute, std::move(path)};
      t.tracker = tracker_;
    });
  }

  // Destroys `target` the frame after it started, while the shut `gate` holds its load on the workers, then
  // opens the gate: whether it loaded all the same.
  bool LoadsThoughDestroyedMidLoad(ar::ImageTarget& target, armod::testing::WorkerPoolGate& gate) {
    // Set by a load report of either outcome, so a failed load after the destruction would count
    // as well. It is declared before the connection whose handler refers to it, and so outlives
    // it.
    bool loaded = false;
    const auto connection =
        target.TargetLoad.Connect([&](std::shared_ptr<ar::Target>, bool) { loaded = true; });
    // This frame starts the target, which queues its load behind the shut gate. The owner is
    // destroyed next, and one more frame passes before the gate opens, so the load can only finish
    // once its target is gone. Opening the gate earlier would let the target load normally.
    Engine().Step(kFrameSeconds);
    Engine().Destroy(target.Owner());
    Engine().Step(kFrameSeconds);
    gate.Open();
    // Two frames give a finished load the chance to be reported, as a load is taken at the start
    // of a frame.
    StepFrames(2);
    return loaded;
  }

  // Belongs to the "Tracker" object made in the constructor, not to the fixture. The targets made
  // by both helpers use it.
  ar::ImageTracker* tracker_;
  // One list for all the targets of a test, in the order in which they reacted.
  std::vector<std::string> journal_;
};

// Connects two handlers to the same signal, the throwing one first. The exception must end up in
// the error log without undoing the hide or keeping the second handler from its call.
TEST_F(ImageTargetTest, AThrowingLostHandlerNeitherKeepsTheTargetShownNorStopsTheOthers) {
  auto& target = AddTarget("ImageTarget-cat", "cat", "cat/cat.png");
  std::vector<std::string> events;
  const auto throwing = target.TargetLost.Connect([] { throw std::runtime_error("lost handler failed"); });
  const auto noting = target.TargetLost.Connect([&] { events.push_back("lost"); });
  StepFrames();
  sim_.Show("cat");
  StepFrames(2);
  // Without this the check for a hidden target further down could pass for one that had never been
  // shown.
  ASSERT_TRUE(target.Owner().ActiveSelf());
  sim_.Hide("cat");
  StepFrames(2);
  EXPECT_FALSE(target.Owner().ActiveSelf()) << "the target hides itself before it tells anyone";
  EXPECT_THAT(events, ElementsAre("lost")) << "the second handler ran after the first one threw";
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error), ::testing::Contains("lost handler failed"));
}

// Follows one target through its whole life: shown when created, hidden at its start, loaded,
// found and lost. The journal is compared in full at each stage, so a stray extra show or hide
// fails the test even if the final state is right.
TEST_F(ImageTargetTest, HiddenOnceAtStartThenShownWhileTracked) {
  auto& target = AddTarget("ImageTarget-cat", "cat", "cat/cat.png");
  std::vector<std::string> events;
  const auto targetFoundConnection = target.TargetFound.Connect([&] { events.push_back("found"); });
  const auto targetLostConnection = target.TargetLost.Connect([&] { events.push_back("lost"); });
  // Becomes true only for a report that is both successful and carries a target.
  bool loaded = false;
  const auto targetLoadConnection =
      target.TargetLoad.Connect([&](std::shared_ptr<ar::Target> t, bool ok) { loaded = ok && t != nullptr; });
  EXPECT_THAT(journal_, ElementsAre("ImageTarget-cat:shown")) << "a new target is shown until its start";

  StepFrames();
  EXPECT_FALSE(target.Owner().ActiveSelf());
  EXPECT_THAT(journal_, ElementsAre("ImageTarget-cat:shown", "ImageTarget-cat:hidden"));
  EXPECT_FALSE(loaded) << "the picture decodes on another thread; the frame does not wait for it";
  StepFrames();
  EXPECT_TRUE(loaded);
  // Loading alone does not show the target. It stays hidden until the tracker finds its picture in
  // view.
  EXPECT_FALSE(target.Owner().ActiveSelf());
  ASSERT_NE(target.Target(), nullptr);
  // 200 / 100, the size of the picture that the constructor wrote.
  EXPECT_FLOAT_EQ(target.Target()->AspectRatio(), 2.0f);
  EXPECT_EQ(target.Target()->Name(), "cat");
  EXPECT_THAT(journal_, ElementsAre("ImageTarget-cat:shown", "ImageTarget-cat:hidden"));

  StepFrames(3);
  EXPECT_FALSE(target.Owner().ActiveSelf()) << "nothing is in view at start";
  sim_.Show("cat");
  StepFrames();
  EXPECT_TRUE(target.Owner().ActiveSelf()) << "tracked from the first frame after the show";
  EXPECT_TRUE(target.IsTracked());
  StepFrames(2);
  sim_.Hide("cat");
  StepFrames();
  EXPECT_FALSE(target.Owner().ActiveSelf());
  EXPECT_THAT(journal_, ElementsAre("ImageTarget-cat:shown", "ImageTarget-cat:hidden",
                                    "ImageTarget-cat:shown", "ImageTarget-cat:hidden"));
  EXPECT_THAT(events, ElementsAre("found", "lost"));
}

// The picture is shown before its target has started. The first frame starts the target, and the
// second loads and tracks it, so two frames are enough.
TEST_F(ImageTargetTest, AShownPictureSitsInFrontOfTheCameraFacingIt) {
  auto& target = AddTarget("t", "cat", "cat/cat.png");
  sim_.Show("cat");
  StepFrames(2);
  ASSERT_TRUE(target.IsTracked());
  const engine::Transform& t = target.GetTransform();
  // Centred on the view axis, its normal (local +Y) pointing back at the camera.
  EXPECT_NEAR(t.Position().x, 0, 1e-4f);
  EXPECT_NEAR(t.Position().y, 0, 1e-4f);
  EXPECT_GT(t.Position().z, 0);
  // The dot product of two unit vectors is 1 only when they point the same way. The target lies at
  // positive z, so (0, 0, -1) is the way back to the camera.
  EXPECT_NEAR(glm::dot(t.Up(), engine::Vector3(0, 0, -1)), 1, 1e-4f);
  EXPECT_NEAR(t.LocalScale().x, 0.09f, 1e-6f) << "the target is scaled to the picture's width";
  // Half the view's width: at that distance the view is twice the picture's width across.
  const engine::Vector3 edge = camera_->WorldToViewportPoint(t.TransformPoint(engine::Vector3(0.5f, 0, 0)));
  // Viewport x runs from 0 to 1 with the centre at 0.5. A picture half as wide as the view reaches
  // a quarter of the view to each side, so its right edge, local x 0.5, lands at 0.5 + 0.25 =
  // 0.75.
  EXPECT_NEAR(edge.x, 0.75f, 1e-3f);
}

TEST_F(ImageTargetTest, DestroyingAShownTargetHidesItFirst) {
  auto& target = AddTarget("t", "cat", "cat/cat.png");
  sim_.Show("cat");
  StepFrames(2);
  // Drops the entries from the start and the first tracking, which leaves only what the
  // destruction causes.
  journal_.clear();
  Engine().Destroy(target.Owner());
  StepFrames();
  EXPECT_THAT(journal_, ElementsAre("t:hidden"));
  // The tracker lists its targets as plain pointers, so one left in the list would dangle after
  // the destruction.
  EXPECT_TRUE(tracker_->Targets().empty());
  // One more frame runs the tracker with the target gone. Nothing is compared here; the frame
  // itself has to get through.
  StepFrames();
}

TEST_F(ImageTargetTest, APictureThatCannotBeReadFailsToLoadAndIsNeverTracked) {
  // Starts with the first four bytes of the PNG signature and then goes wrong, so the file exists
  // and looks like a PNG at first but cannot be decoded.
  Engine().Files().WriteAllBytes((ShippedDataPath() / "cat" / "broken.png").string(),
                                 std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3});
  struct Case {
    const char* name;
    const char* path;
  };
  for (const Case& c : {Case{"missing file", "cat/none.png"}, Case{"corrupt file", "cat/broken.png"}}) {
    SCOPED_TRACE(c.name);
    auto& target = AddTarget(c.name, "cat", c.path);
    std::vector<bool> loads;
    // The outcomes are collected in a list rather than a flag, so a failure reported twice, or not
    // at all, would show.
    const auto targetLoadConnection =
        target.TargetLoad.Connect([&](std::shared_ptr<ar::Target> t, bool ok) { loads.push_back(ok && t); });
    sim_.Show("cat");
    StepFrames(3);
    EXPECT_THAT(loads, ElementsAre(false));
    EXPECT_FALSE(target.Owner().ActiveSelf());
    EXPECT_EQ(target.Target(), nullptr);
    // Takes the picture out of view again, so the next case starts from the same state.
    sim_.Hide("cat");
  }
  EXPECT_FALSE(LoggedTexts(engine::LogLevel::Warning).empty());
}

// The simulator remembers a shown name that no target carries yet. The target still goes through
// its normal start, which hides it once, before it is found.
TEST_F(ImageTargetTest, ShowingANameBeforeItsTargetExistsTracksItOnceItDoes) {
  sim_.Show("cat");
  StepFrames(2);
  auto& target = AddTarget("late", "cat", "cat/cat.png");
  StepFrames();  // its start hides it while its picture decodes
  EXPECT_FALSE(target.Owner().ActiveSelf());
  StepFrames();  // the picture is there at the frame's start, and the tracker finds it in the same frame
  EXPECT_TRUE(target.Owner().ActiveSelf());
  EXPECT_THAT(journal_, ElementsAre("late:shown", "late:hidden", "late:shown"));
}

TEST_F(ImageTargetTest, FramesGoOnWhileAPictureDecodesAndTheTargetLoadsOnTheFrameAfter) {
  sim_.Show("cat");
  std::vector<bool> loads;
  // Declared outside the block because the target is checked again after the gate is gone.
  ar::ImageTarget* target = nullptr;
  {
    // Shut before the target is added. A gate made later could let the decode through before the
    // first check.
    armod::testing::WorkerPoolGate gate(Engine());
    target = &AddTarget("slow", "cat", "cat/cat.png");
    const auto connection =
        target->TargetLoad.Connect([&](std::shared_ptr<ar::Target> t, bool ok) { loads.push_back(ok && t); });
    // Five frames pass with the workers held. A frame that waited for the decode would never
    // return here, because the gate is opened further down on this same thread.
    for (int i = 0; i < 5; ++i) Engine().Step(kFrameSeconds);
    EXPECT_TRUE(loads.empty()) << "not ready while its picture has not been decoded";
    EXPECT_EQ(target->Target(), nullptr);
    EXPECT_FALSE(target->Owner().ActiveSelf());
    EXPECT_TRUE(tracker_->Targets().empty());
    gate.Open();
    Drain();
    EXPECT_TRUE(loads.empty()) << "the decode is taken at the start of a frame";
    StepFrames();
    EXPECT_THAT(loads, ElementsAre(true));
  }
  EXPECT_TRUE(target->Owner().ActiveSelf()) << "tracked on the frame it loaded";
  EXPECT_THAT(journal_, ElementsAre("slow:shown", "slow:hidden", "slow:shown"));

  // Destroyed before its picture is there: it never loads.
  armod::testing::WorkerPoolGate gate(Engine());
  // The target is created while the new gate is already shut, as the helper requires. The helper
  // opens the gate itself.
  EXPECT_FALSE(LoadsThoughDestroyedMidLoad(AddTarget("gone", "cat", "cat/cat.png"), gate));
}

// Starts three targets in the order missing, cat, broken, with one good file between two bad ones.
// The reports must follow that order, and a failure must not hold back the targets behind it.
TEST_F(ImageTargetTest, TargetDataFilesAreReadWhileFramesGoOnAndLoadInStartOrderOnTheFrameAfter) {
  // The id, name and scale given here are what the loaded target must show later: "cat-1", "cat"
  // and 0.2.
  ar::Target cat("cat-1", "cat", ar::Image(200, 100), 0.2f);
  cat.SetFeatures(std::make_shared<const vision::Features>());
  const std::filesystem::path folder = AppDataPath() / "targets";
  std::filesystem::create_directories(folder);
  Engine().Files().WriteAllBytes((folder / "cat.etd").string(), ar::EncodeTargetFile(cat));
  // Forty bytes of 7 lack the letters that open a target data file, so the file can be read but
  // not decoded. No file is written for "missing".
  Engine().Files().WriteAllBytes((folder / "broken.etd").string(), std::vector<std::uint8_t>(40, 7));
  sim_.Show("cat");
  std::vector<std::string> loads;
  std::vector<ar::ImageTarget*> targets;
  std::vector<engine::Connection> connections;
  {
    armod::testing::WorkerPoolGate gate(Engine());
    for (const char* name : {"missing", "cat", "broken"}) {
      targets.push_back(&AddDataTarget(name, (folder / (std::string(name) + ".etd")).string()));
      // The connections are stored so that they last beyond their turn of the loop. Each handler
      // copies `name`, a pointer to a string literal, which stays valid after the loop variable
      // has changed.
      connections.push_back(
          targets.back()->TargetLoad.Connect([&loads, name](std::shared_ptr<ar::Target> t, bool ok) {
            loads.push_back(std::string(name) + (ok && t ? ":loaded" : ":failed"));
          }));
    }
    for (int i = 0; i < 5; ++i) Engine().Step(kFrameSeconds);
    EXPECT_TRUE(loads.empty()) << "no file has been read yet";
    EXPECT_FALSE(targets[1]->Owner().ActiveSelf()) << "hidden at its start";
    EXPECT_TRUE(tracker_->Targets().empty());
    gate.Open();
    Drain();
    EXPECT_TRUE(loads.empty()) << "a read file is taken at the start of a frame";
    StepFrames();
  }
  EXPECT_THAT(loads, ElementsAre("missing:failed", "cat:loaded", "broken:failed"));
  ASSERT_NE(targets[1]->Target(), nullptr);
  EXPECT_EQ(targets[1]->Target()->UniqueId(), "cat-1");
  EXPECT_TRUE(targets[1]->IsTracked()) << "tracked on the frame it loaded";
  // Compared exactly: the scale has to survive being written to the file and read back without
  // changing a bit.
  EXPECT_EQ(targets[1]->GetTransform().LocalScale().x, 0.2f);
  EXPECT_THAT(tracker_->Targets(), ElementsAre(targets[1])) << "a file that did not load is never looked for";
  StepFrames(3);
  // The same list three frames later, so neither a success nor a failure is reported again.
  EXPECT_THAT(loads, ElementsAre("missing:failed", "cat:loaded", "broken:failed"));
  const std::vector<std::string> warnings = LoggedTexts(engine::LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 2u) << "one clear line for each file that did not load";
  EXPECT_THAT(warnings[0], ::testing::StartsWith("image target 'missing' could not load its picture: "));
  // Here the reason must come from the target file decoder, as its "target data: " prefix shows.
  // For the missing file the wording of the reason is left open.
  EXPECT_THAT(warnings[1],
              ::testing::StartsWith("image target 'broken' could not load its picture: target data: "));
  EXPECT_FALSE(targets[0]->Owner().ActiveSelf());
  EXPECT_FALSE(targets[2]->Owner().ActiveSelf());

  // Destroyed while its file is read: it never loads, and the loads after it are not held up.
  armod::testing::WorkerPoolGate gate(Engine());
  auto& gone = AddDataTarget("gone", (folder / "cat.etd").string());
  // Queued behind `gone` and reading the same file, so it would never load if the destroyed target
  // still held its place in the order.
  auto& after = AddDataTarget("after", (folder / "cat.etd").string());
  EXPECT_FALSE(LoadsThoughDestroyedMidLoad(gone, gate));
  EXPECT_NE(after.Target(), nullptr);
}

TEST_F(ImageTargetTest, APictureChangedAfterItsPrefetchAndASecondTargetOfItAreDecodedOnWorkersToo) {
  const std::string path = engine::FileService::Combine(Engine().ShippedDataFolder(), "cat/cat.png");
  ar::PictureCache::Of(Engine()).Prefetch(path);
  // Finishes the prefetch before the file is replaced, so the cache holds a decode of the old, 200
  // wide picture when the targets ask for it.
  Drain();
  Engine().Files().WriteAllBytes(path, TwoColourPng(300, 100));
  std::vector<std::string> loads;
  std::vector<engine::Connection> connections;
  {
    // Never opened by hand: the workers are let go when the gate leaves this block, and the wait
    // below then sees both loads.
    armod::testing::WorkerPoolGate gate(Engine());
    for (const char* name : {"changed", "twin"}) {
      connections.push_back(AddTarget(name, "cat", "cat/cat.png")
                                .TargetLoad.Connect([&loads, name](std::shared_ptr<ar::Target> t, bool ok) {
                                  // The width tells which file was decoded: 300 is the
                                  // replacement, while 200 would mean that the outdated prefetch
                                  // had been used.
                                  loads.push_back(
                                      std::string(name) + ":" +
                                      (ok && t ? std::to_string(t->Picture().Width()) : "failed"));
                                }));
    }
    for (int i = 0; i < 5; ++i) Engine().Step(kFrameSeconds);
    EXPECT_TRUE(loads.empty()) << "neither picture is decoded on the spot";
  }
  ASSERT_TRUE(StepUntil([&] { return loads.size() == 2; }, "both targets load"));
  EXPECT_THAT(loads, ElementsAre("changed:300", "twin:300"));
}

TEST_F(ImageTargetTest, PlacedPicturesAreTrackedOnlyInViewFacingTheCameraAndLargeEnough) {
  auto& target = AddTarget("t", "cat", "cat/cat.png");
  // Starts the target. Its picture arrives on the next frame, the one stepped for the first case,
  // which must already track it.
  StepFrames();
  // Turning by -90 degrees about x takes local +Y to -Z, back towards the camera. The "turned
  // away" case uses +90 degrees, which points it to +Z.
  const engine::Quaternion facingCamera = glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
  struct Case {
    const char* name;
    ar::Pose pose;
    bool tracked;
  };
  const Case cases[] = {
      {"straight ahead", {{0, 0, 0.3f}, facingCamera}, true},
      {"behind the camera", {{0, 0, -0.3f}, facingCamera}, false},
      {"far off to the side", {{3, 0, 0.3f}, facingCamera}, false},
      {"turned away", {{0, 0, 0.3f}, glm::angleAxis(glm::radians(90.0f), engine::Vector3(1, 0, 0))}, false},
      {"too far to cover enough pixels", {{0, 0, 40}, facingCamera}, false},
  };
  // The cases share one target and follow one another, so the second also checks that tracking
  // ends within a single frame of the picture moving behind the camera.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.PlacePicture("cat", c.pose);
    StepFrames();
    EXPECT_EQ(target.IsTracked(), c.tracked);
  }
}

TEST_F(ImageTargetTest, TheCameraPictureShowsTheTrackedPicture) {
  AddTarget("t", "cat", "cat/cat.png");
  sim_.Show("cat");
  StepFrames(2);
  std::shared_ptr<ar::OutputFrame> last;
  // Connected after the target is tracked, so the frame it receives from the next step already
  // contains the picture.
  const auto frameChangeConnection = session_->FrameChange.Connect(
      [&](std::shared_ptr<ar::OutputFrame> frame, engine::Matrix4) { last = frame; });
  StepFrames();
  ASSERT_NE(last, nullptr);
  auto input = last->InputFrame();
  const ar::Image image = input->CameraImage();
  ASSERT_EQ(image.Width(), 640);
  ASSERT_EQ(image.Height(), 480);
  // Just left of the centre lies the red half, just right of it the blue half; the corner is background.
  const std::uint8_t* left = image.Pixel(300, 240);
  const std::uint8_t* right = image.Pixel(340, 240);
  const std::uint8_t* corner = image.Pixel(2, 2);
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[2], 0);
  EXPECT_EQ(right[0], 0);
  EXPECT_EQ(right[2], 255);
  // Equal red and blue mean a grey pixel, which neither half of the picture has.
  EXPECT_EQ(corner[0], corner[2]);
  // Disposing the frame empties the picture it gives out, so the pixels are checked before this.
  input->Dispose();
  EXPECT_TRUE(input->CameraImage().Empty());
  ASSERT_TRUE(session_->FrameCameraParameters());
  EXPECT_EQ(session_->FrameCameraParameters()->principalPoint, engine::Vector2(320, 240));
}

}  // namespace
