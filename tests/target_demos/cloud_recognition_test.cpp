// Cloud recognition with a target cache, as a user and the simulated cloud see it: the panel, the pacing of
// requests, targets made from answers and saved to the cache, the cache loaded on the next start, and the
// cache's bad files, ids and folders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/include/armod/module.h"
#include "app/include/armod/simulated_device.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/map_system.h"
#include "platform/ar/sim/cloud_service_simulator.h"
#include "platform/ar/target_file.h"
#include "platform/engine/file_service.h"
#include "platform/vision/features.h"
#include "target_demos/cloud_recognizer_sample.h"
#include "target_demos/target_demo_scenes.h"
#include "tests/support/vector_near.h"
#include "tests/tracking_demos/demo_fixture.h"

namespace {

namespace fs = std::filesystem;
using ImageTracking_CloudRecognition::CloudRecognizerSample;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Expected panel texts spell out the whole panel, line breaks and tabs included. The tests open
// the scene with a simulated cloud, put pictures in its store and in the device's view, step
// frames until an answer lands, and then check the panel, the sample's own lists and the cache
// folder on disk. Files meant to be found in the cache have to be written before the scene opens,
// because the sample loads the cache at its start.
constexpr const char* kBeforeAnswer =
    "Resolve: OFF\n\tIndex: -\n\tCostTime: -\n\tTargetName: -\n\tCloudStatus: -\n\tErrorMessage: -\n"
    "CachedTargets: 0\nLoadedTargets: 0";

// A cloud picture. It comes with its (empty) recognition features, as the simulator's tracker never needs
// them, so saving it does not compute them.
std::shared_ptr<const ar::Target> Picture(const std::string& id, const std::string& name, int width = 200,
                                          int height = 100) {
  // The default 200 by 100 pixels give an aspect ratio of 2, which the cube's expected scale
  // relies on.
  auto target = std::make_shared<ar::Target>(id, name, ar::Image(width, height), 0.1f);
  // Set before the return, since callers get the target as const.
  target->SetFeatures(std::make_shared<const vision::Features>());
  return target;
}

// An empty vector still creates the file, with a length of 0, which is how the empty cache file is
// made.
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Paths of everything below the folder, relative to it, with subfolders listed as entries too. A
// missing folder, or a plain file in its place, gives an empty set, so an empty result alone does
// not prove that the folder exists.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

// Tests write any cache files first, then call Open(), then drive the scene through Recognise(),
// Restart() or the panel's buttons. Nothing is loaded before Open(), so a test decides what the
// sample finds at its start.
class CloudRecognitionTest : public tracking_demos::testing::DemoTest {
 protected:
  void Open() {
    Sim();
    // The service is configured before Cloud() is first used and before the scene loads, so the
    // sample starts with the simulator in place.
    ar::MappingSystem::Of(Engine()).SetCloudServiceConfig({"sim://cloud-recognition", "", "", ""});
    // The cost time of 0.03125s in the expected panels goes with this latency; changing it means
    // changing those texts.
    Cloud().SetLatencyFrames(2);
    Load(target_demos::kCloudRecognitionScene);
  }

  // The cast is unchecked, so it holds only while the configured service is the simulator, as
  // Open() arranges.
  ar::sim::CloudServiceSimulator& Cloud() {
    return static_cast<ar::sim::CloudServiceSimulator&>(*ar::MappingSystem::Of(Engine()).GetCloudService());
  }
  CloudRecognizerSample& Sample() { return Controller<CloudRecognizerSample>(); }
  fs::path CacheFolder() const { return AppDataPath() / "CloudRecognizerSample"; }

  // Every image target in the scene, shown or not, by object name.
  std::vector<std::string> TargetObjects() {
    std::vector<std::string> names;
    for (const ar::ImageTarget* t : Engine().FindObjectsOfType<ar::ImageTarget>(true))
      names.push_back(t->Owner().Name());
    // Sorted, so that expected lists do not depend on the order in which the engine finds objects.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Gives null when no target has the name, so callers test it before use unless they have already
  // seen the object.
  ar::ImageTarget* TargetObject(const std::string& name) {
    for (ar::ImageTarget* t : Engine().FindObjectsOfType<ar::ImageTarget>(true)) {
      if (t->Owner().Name() == name) return t;
    }
    return nullptr;
  }
  bool PanelHas(const std::string& text) { return Panel().find(text) != std::string::npos; }
  // Steps until the panel shows `text`.
  bool StepUntilPanel(const std::string& text, int frames = 400) {
    return StepUntil([&] { return PanelHas(text); }, "the panel to show " + text, frames);
  }
  // The cloud answers with the picture: it becomes a target, which is tracked while shown.
  void Recognise(const std::shared_ptr<const ar::Target>& picture) {
    // The cloud knows the picture before it comes into view, so a request sent once it shows can
    // find it.
    Cloud().AddTarget(picture);
    // The device shows pictures by name, while the target made from an answer is an object named
    // by unique id: for Picture("cat-1", "cat"), "cat" is shown and "cat-1" is awaited. The
    // picture stays in view afterwards, so a caller that wants another one recognised hides it
    // first; no request goes out while a target is tracked.
    Sim().Show(picture->Name());
    StepUntil(
        [&] { return TargetObject(picture->UniqueId()) && TargetObject(picture->UniqueId())->IsTracked(); },
        "the target " + picture->UniqueId() + " tracked");
  }
  // Stopping first ends the old run, even with its request still out, so that what starts next
  // counts as a new run.
  void Restart(float rate) {
    Sample().StopResolve();
    Sample().StartAutoResolve(rate);
  }
};

TEST_F(CloudRecognitionTest, ThePanelBeforeAnAnswerAfterEachStatusAndWhileTracked) {
  Open();
  EXPECT_EQ(Panel(), kBeforeAnswer);
  struct Step {
    const char* what;
    // Left empty, the cloud answers from its own pictures and what is in view.
    std::optional<ar::CloudStatus> injected;
    // Null means the answer carries no message, which the panel shows as a dash.
    const char* message;
    bool showCat;
    const char* panel;
  };
  const Step steps[] = {
      {"nothing in view", std::nullopt, nullptr, false,
       "Resolve: ON\n\tIndex: 1\n\tCostTime: 0.03125s\n\tTargetName: -\n\tCloudStatus: TargetNotFound\n"
       "\tErrorMessage: -\nCachedTargets: 0\nLoadedTargets: 0"},
      {"an access limit", ar::CloudStatus::ReachedAccessLimit, "quota exceeded", false,
       "Resolve: ON\n\tIndex: 2\n\tCostTime: 0.03125s\n\tTargetName: -\n\tCloudStatus: ReachedAccessLimit\n"
       "\tErrorMessage: quota exceeded\nCachedTargets: 0\nLoadedTargets: 0"},
      {"a request interval too low", ar::CloudStatus::RequestIntervalTooLow, nullptr, false,
       "Resolve: ON\n\tIndex: 3\n\tCostTime: 0.03125s\n\tTargetName: -\n\tCloudStatus: "
       "RequestIntervalTooLow\n"
       "\tErrorMessage: -\nCachedTargets: 0\nLoadedTargets: 0"},
      {"an unknown error", ar::CloudStatus::UnknownError, "boom", false,
       "Resolve: ON\n\tIndex: 4\n\tCostTime: 0.03125s\n\tTargetName: -\n\tCloudStatus: UnknownError\n"
       "\tErrorMessage: boom\nCachedTargets: 0\nLoadedTargets: 0"},
      {"the cat, tracked at once", std::nullopt, nullptr, true,
       "Resolve: OFF\n\tIndex: 5\n\tCostTime: 0.03125s\n\tTargetName: cat\n\tCloudStatus: FoundTarget\n"
       "\tErrorMessage: -\nCachedTargets: 1\nLoadedTargets: 1"},
  };
  // Known to the cloud from the start but not in view until the last step, so the first answer is
  // TargetNotFound.
  Cloud().AddTarget(Picture("cat-1", "cat"));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.injected)
      Cloud().InjectStatus(*step.injected,
                           step.message ? std::optional<std::string>(step.message) : std::nullopt);
    if (step.showCat) Sim().Show("cat");
    // The position in the array gives the answer to wait for: each step takes one answer, and the
    // panel counts from 1. The loop variable must stay a reference, or the pointer subtraction
    // would not be within the array.
    const int index = static_cast<int>(&step - steps) + 1;
    // The line break ends the number, so that waiting for 1 would not be met by 10.
    ASSERT_TRUE(StepUntilPanel("Index: " + std::to_string(index) + "\n"));
    // Resolving goes off when the target is tracked, which can come after its answer is on the
    // panel.
    if (step.showCat) StepUntil([&] { return Sample().isTracking; }, "the cat tracked");
    StepFrames();
    EXPECT_EQ(Panel(), step.panel);
  }
  // Only the answer's details go; the cat's target and its file stay, so both counts remain 1.
  Sample().StopResolve();
  StepFrames();
  EXPECT_EQ(Panel(),
            "Resolve: OFF\n\tIndex: -\n\tCostTime: -\n\tTargetName: -\n\tCloudStatus: -\n"
            "\tErrorMessage: -\nCachedTargets: 1\nLoadedTargets: 1")
      << "resolving off drops the last answer's details";
}

TEST_F(CloudRecognitionTest, RequestsAreNeverTwoOutAndAtLeastTheRateApart) {
  struct Case {
    int latencyFrames;
    float rate;
  };
  // Some pairs are held back by the rate and others by the latency, and a rate of 0 leaves only
  // the wait for the answer.
  const Case cases[] = {{1, 1.0f}, {2, 0.25f}, {40, 0.25f}, {1, 0.0f}, {100, 0.5f}, {3, 2.0f}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "latency " << c.latencyFrames << " frames, rate " << c.rate << " s");
    // The last case's request is answered first: a new run does not wait for an old run's answer.
    Sample().StopResolve();
    // One frame more than the longest latency in the table, 100, so that whatever was out has been
    // answered.
    StepFrames(101);
    ASSERT_EQ(Cloud().PendingRequests(), 0u);
    Cloud().SetLatencyFrames(c.latencyFrames);
    Sample().StartAutoResolve(c.rate);
    // Read after the start, so a request sent by the start itself is in neither this count nor the
    // list of times.
    const int before = Cloud().RequestCount();
    std::vector<double> sentAt;
    for (int frame = 0; frame < 600; ++frame) {
      const int count = Cloud().RequestCount();
      StepFrames();
      ASSERT_LE(Cloud().PendingRequests(), 1u) << "two requests out";
      if (Cloud().RequestCount() > count) sentAt.push_back(Engine().Time().time);
    }
    // The next request waits for both the answer and the rate, so the longer one sets the pace.
    // The bound below allows two more frames a round. With a frame of 1/64 s, say, 600 frames are
    // 9.375 s; a latency of 40 frames then gives a gap of 0.625 s, and 9.375 / 0.65625 rounds down
    // to at least 14 requests.
    const double expectedGap = std::max<double>(c.rate, c.latencyFrames * kFrameSeconds);
    EXPECT_GE(static_cast<int>(sentAt.size()),
              static_cast<int>(600 * kFrameSeconds / (expectedGap + 2 * kFrameSeconds)))
        << "requests keep going";
    // The list grows by one a frame however far the count jumped, so equal totals mean that no
    // frame sent two requests.
    EXPECT_EQ(Cloud().RequestCount() - before, static_cast<int>(sentAt.size()));
    for (std::size_t i = 1; i < sentAt.size(); ++i) EXPECT_GE(sentAt[i] - sentAt[i - 1], c.rate) << i;
  }
}

TEST_F(CloudRecognitionTest, ARecognisedPictureIsCachedAndTheNextEngineLoadsItWithoutMakingItAgain) {
  Open();
  Recognise(Picture("cat-1", "cat"));
  EXPECT_EQ(TargetObjects(), std::vector<std::string>{"cat-1"});
  EXPECT_EQ(Entries(CacheFolder()), std::set<std::string>{"cat-1.etd"});
  EXPECT_TRUE(PanelHas("CachedTargets: 1\nLoadedTargets: 1"));

  // A second engine on the same data folder stands for the next start. The fixture's engine is
  // still alive, so everything below goes through the new module and not through the fixture's
  // helpers.
  armod::Config config;
  config.appDataFolder = AppDataPath().string();
  config.shippedDataFolder = ShippedDataPath().string();
  config.startScene = target_demos::kCloudRecognitionScene;
  config.cloudService.serverAddress = "sim://cloud-recognition";
  armod::Module second(config);
  engine::Engine& engine = second.Engine();
  ar::ArSystem::Of(engine).SetTrackingMode(ar::ImageTrackingMode::Oracle);
  // Waits for background work before each frame, so that a file read started in one frame is ready
  // for the next.
  auto step = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      engine.WaitIdle(std::chrono::seconds(30));
      second.Step(kFrameSeconds);
    }
  };
  step(2);
  auto* sample = engine.FindObjectOfType<CloudRecognizerSample>();
  ASSERT_NE(sample, nullptr);
  // The id comes from inside the file, while the object's name is the file's stem with "-offline"
  // added.
  EXPECT_THAT(sample->loadedCloudTargetUids, ElementsAre("cat-1"));
  EXPECT_EQ(sample->cachedTargetCount, 1);
  ASSERT_EQ(sample->targetObjs.size(), 1u);
  EXPECT_EQ(sample->targetObjs[0]->Name(), "cat-1-offline");
  // The picture is in view but not tracked here, so the cloud is asked and answers with it.
  engine.FindObjectOfType<ar::ImageTracker>(true)->SetEnabled(false);
  const armod::Simulators sims = armod::SimulatorsOf(engine);
  sims.cloud->AddTarget(Picture("cat-1", "cat"));
  sims.device->Show("cat");
  // The info can be null and its index is 0 until the first answer. The loop gives up after 200
  // frames, and the assertion after it turns that into a failure.
  for (int i = 0; i < 200 && !(sample->resolveInfo && sample->resolveInfo->Index > 0); ++i) step(1);
  ASSERT_TRUE(sample->resolveInfo && sample->resolveInfo->Index > 0);
  EXPECT_EQ(sample->resolveInfo->TargetName, "cat");
  EXPECT_EQ(sample->targetObjs.size(), 1u) << "nothing new";
  EXPECT_THAT(sample->loadedCloudTargetUids, ElementsAre("cat-1"));
  EXPECT_EQ(engine.FindObjectsOfType<ar::ImageTarget>(true).size(), 1u);
}

TEST_F(CloudRecognitionTest, OnlyExactEtdFilesAreReadAndDeletedAndBadOnesStayWithoutACube) {
  // A folder with the right ending: it must be neither read as a target nor deleted.
  fs::create_directories(CacheFolder() / "x.etd");
  const std::vector<std::uint8_t> good = ar::EncodeTargetFile(*Picture("ok-1", "ok").get());
  // Works on a copy, so each bad file differs from the good bytes in one place only.
  auto changed = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  struct File {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool corrupt;  // read, fails
  };
  // The last byte is changed by flipping a bit, so it differs whatever its value was. The files
  // with other endings hold good bytes, so only their names can keep them from loading.
  const File files[] = {
      {"ok.etd", good, false},
      {"empty.etd", {}, true},
      {"truncated.etd", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}, true},
      {"magic.etd", changed(0, 'X'), true},
      {"version.etd", changed(4, 99), true},
      {"checksum.etd", changed(good.size() - 1, static_cast<std::uint8_t>(good.back() ^ 1)), true},
      {"upper.ETD", good, false},
      {"backup.etd.bak", good, false},
      {"notes.txt", good, false},
      {".ok.etd.tmp-12-0-345", good, false},
  };
  std::set<std::string> kept = {"x.etd"};
  for (const File& f : files) {
    WriteBytes(CacheFolder() / f.name, f.bytes);
    // The comparison is case-sensitive, so upper.ETD is among the files that Clear All must leave.
    // The bad .etd files are not: they count as cache files and are deleted.
    if (std::string(f.name).ends_with(".etd") == false) kept.insert(f.name);
  }
  Open();
  StepFrames();  // the cache files are read on worker threads and load at the start of the frame after
  // Bad files get an object too; what they lack is a loaded target, and so a place in the counts.
  EXPECT_EQ(TargetObjects(),
            (std::vector<std::string>{"checksum-offline", "empty-offline", "magic-offline", "ok-offline",
                                      "truncated-offline", "version-offline"}));
  for (const File& f : files) {
    if (!f.corrupt) continue;
    const std::string path = Engine().AppDataFolder() + "/CloudRecognizerSample/" + f.name;
    EXPECT_THAT(LoggedTexts(engine::LogLevel::Info), Contains("target data " + path + " load failed"))
        << f.name;
    const std::string object = fs::path(f.name).stem().string() + "-offline";
    EXPECT_THAT(LoggedTexts(engine::LogLevel::Warning), Contains(HasSubstr("'" + object + "'"))) << f.name;
    EXPECT_EQ(TargetObject(object)->GetTransform().ChildCount(), 0) << "no cube on " << f.name;
  }
  // The file is ok.etd but the id stored in it is ok-1, so this shows which of the two is listed.
  EXPECT_THAT(Sample().loadedCloudTargetUids, ElementsAre("ok-1"));
  StepFrames();
  EXPECT_TRUE(PanelHas("CachedTargets: 1\nLoadedTargets: 1"));

  // The cube on a 2:1 picture.
  engine::Transform& ok = TargetObject("ok-offline")->GetTransform();
  ASSERT_EQ(ok.ChildCount(), 1);
  engine::Transform& cube = ok.GetChild(0);
  EXPECT_EQ(cube.Owner().Name(), "Cube");
  EXPECT_EQ(TargetObject("ok-offline")->Target()->AspectRatio(), 2);
  armod::testing::ExpectVectorNear({0, 0, -0.1f}, cube.LocalPosition());
  // The width is 0.5 and the height is that divided by the aspect ratio: 0.5 / 2 = 0.25.
  armod::testing::ExpectVectorNear({0.5f, 0.25f, 0.2f}, cube.LocalScale());
  const engine::Vector3 euler = cube.EulerAngles();
  // A half turn can be reported as 180 or -180, hence the absolute value.
  EXPECT_NEAR(std::abs(euler.z), 180, 1e-3f);
  EXPECT_NEAR(euler.x, 0, 1e-3f);
  EXPECT_NEAR(euler.y, 0, 1e-3f);

  Press("ClearAll");
  StepFrames();
  EXPECT_EQ(Entries(CacheFolder()), kept);
  EXPECT_TRUE(TargetObjects().empty());
  EXPECT_TRUE(PanelHas("CachedTargets: 0\nLoadedTargets: 0"));
}

TEST_F(CloudRecognitionTest, AnIdThatCannotNameACacheFileIsTrackedButNeverSavedOrCounted) {
  // The id with a null byte needs its length given, as the literal would otherwise end at the
  // null. The 129 characters are one more than the longest id accepted, which is tried below with
  // 128.
  const std::vector<std::string> invalid = {
      "", ".", "..", "../x", "a/b", "a\\b", std::string("a\0b", 3), std::string(129, 'a'), "a b"};
  const std::string valid(128, 'b');
  Open();
  int n = 0;
  for (const std::string& id : invalid) {
    SCOPED_TRACE(::testing::Message() << "id #" << n);
    // Each picture has its own plain name, so it can be shown and hidden whatever its id is.
    const std::string name = "pic" + std::to_string(n++);
    Recognise(Picture(id, name));
    Sim().Hide(name);
    // Lets the tracking of the hidden picture end, since the next one is not asked for until then.
    StepFrames(2);
  }
  Recognise(Picture(valid, "valid"));
  // All ten pictures became targets, the nine with unusable ids included, but only one was saved.
  EXPECT_EQ(Sample().loadedCloudTargetUids.size(), invalid.size() + 1);
  EXPECT_EQ(Sample().cachedTargetCount, 1);
  // Looks at the whole data folder and not just the cache, so that a file written through "../x"
  // would show up.
  std::set<std::string> written = Entries(AppDataPath());
  // The log overlay's file of this start.
  std::erase_if(written, [](const std::string& name) {
    return name.find('/') == std::string::npos && name.ends_with(".txt");
  });
  EXPECT_EQ(written,
            (std::set<std::string>{"CloudRecognizerSample", "CloudRecognizerSample/" + valid + ".etd"}))
      << "nothing written outside the cache folder";
  const auto warnings = LinesWith("cannot name a cache file");
  EXPECT_EQ(warnings.size(), invalid.size());
  EXPECT_THAT(warnings, Contains(HasSubstr("'../x'")));
  // The log spells the null byte out as the four characters \x00.
  EXPECT_THAT(warnings, Contains(HasSubstr("'a\\x00b'")));
}

TEST_F(CloudRecognitionTest, ASaveThatFailsIsNotCounted) {
  // A folder where the file should go makes the save fail, while the cache folder itself is
  // usable.
  fs::create_directories(CacheFolder() / "cat-1.etd");
  Open();
  Recognise(Picture("cat-1", "cat"));
  EXPECT_EQ(Sample().cachedTargetCount, 0);
  // The picture still counts as loaded, since tracking it does not depend on the save.
  EXPECT_THAT(Sample().loadedCloudTargetUids, ElementsAre("cat-1"));
  EXPECT_TRUE(fs::is_directory(CacheFolder() / "cat-1.etd"));
  EXPECT_EQ(Entries(CacheFolder()), std::set<std::string>{"cat-1.etd"}) << "no temporary file left";
}

TEST_F(CloudRecognitionTest, ACacheFolderThatCannotBeMadeGivesOneWarningAndRecognitionGoesOn) {
  // A plain file takes the folder's place before the sample starts, so the folder cannot be made.
  std::ofstream(CacheFolder()) << "in the way";
  Open();
  const auto warnings = LinesWith("target cache folder");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr(Engine().AppDataFolder() + "/CloudRecognizerSample"));
  Recognise(Picture("cat-1", "cat"));
  EXPECT_THAT(Sample().loadedCloudTargetUids, ElementsAre("cat-1"));
  EXPECT_EQ(Sample().cachedTargetCount, 0);
  std::ifstream in(CacheFolder());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "in the way");
  // Still the one from the start: recognising a picture without a usable cache adds no second
  // warning.
  EXPECT_EQ(LinesWith("target cache folder").size(), 1u);
}

// A cached file that cannot be deleted (a read-only folder) stops nothing: every target goes, the counts
// return to 0, and the file that stays is named (deliberately: a failed delete no longer ends Clear All).
TEST_F(CloudRecognitionTest, ClearAllOnACacheThatCannotBeEmptiedStillClearsTheTargetsAndNamesTheFile) {
  Open();
  Recognise(Picture("a-1", "a"));
  Sim().Hide("a");
  StepFrames(2);
  Recognise(Picture("b-1", "b"));
  ASSERT_EQ(Entries(CacheFolder()), (std::set<std::string>{"a-1.etd", "b-1.etd"}));
  // Makes deleting this one file fail as on a read-only file system; the other file can still be
  // deleted.
  Engine().Files().SetWriteFault(engine::WriteFault{engine::WriteStep::Delete, 1, EROFS, false}, "a-1.etd");
  ClearLog();
  Press("ClearAll");
  StepFrames();
  EXPECT_TRUE(TargetObjects().empty());
  EXPECT_TRUE(Sample().loadedCloudTargetUids.empty());
  EXPECT_TRUE(PanelHas("CachedTargets: 0\nLoadedTargets: 0"));
  EXPECT_EQ(Entries(CacheFolder()), (std::set<std::string>{"a-1.etd"}));
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Warning),
              Contains(AllOf(HasSubstr("could not be deleted"), HasSubstr("a-1.etd"))));
}

TEST_F(CloudRecognitionTest, WithoutTheOfflineCacheAFoundTargetWritesNoFile) {
  Open();
  // Made by hand, because a missing folder would also list as empty and the check below would
  // prove less.
  fs::create_directories(CacheFolder());
  // Changed after the scene has started, so the setting has to be obeyed when a target is found
  // and not just at the start.
  Sample().UseOfflineCache = false;
  Recognise(Picture("a-1", "a"));
  StepFrames();
  EXPECT_TRUE(Entries(CacheFolder()).empty());
  EXPECT_EQ(Sample().cachedTargetCount, 0);
  EXPECT_TRUE(PanelHas("CachedTargets: 0\nLoadedTargets: 1"));
}

TEST_F(CloudRecognitionTest, NoRequestWhileAnyTargetIsTrackedAndClearAllOfATrackedTargetResumes) {
  Open();
  Recognise(Picture("a-1", "a"));
  Sim().Hide("a");
  Recognise(Picture("b-1", "b"));
  // Both pictures are tracked for a moment, and then a is lost. Losing one of two targets must not
  // start requests again.
  Sim().Show("a");
  StepFrames(2);
  ASSERT_TRUE(TargetObject("a-1")->IsTracked());
  Sim().Hide("a");
  StepFrames(2);
  ASSERT_FALSE(TargetObject("a-1")->IsTracked());
  const int requests = Cloud().RequestCount();
  StepFrames(200);
  EXPECT_EQ(Cloud().RequestCount(), requests) << "b is still tracked";
  EXPECT_TRUE(PanelHas("Resolve: OFF"));
  // The picture of b is still in view, but its target is gone, so nothing holds requests back.
  Press("ClearAll");
  StepFrames(100);
  EXPECT_GT(Cloud().RequestCount(), requests) << "nothing of the script is tracked after clear-all";
}

TEST_F(CloudRecognitionTest, AnAnswerCountsOnlyForTheRunThatAskedAndWhileTheScriptLives) {
  Open();
  Cloud().SetLatencyFrames(40);
  Cloud().AddTarget(Picture("cat-1", "cat"));
  Sim().Show("cat");
  ASSERT_TRUE(StepUntil([&] { return Cloud().RequestCount() == 1; }, "the first request"));
  Sim().Hide("cat");
  Restart(1.0f);  // a fresh run asks again at once, with nothing in view
  StepFrames(2);
  ASSERT_EQ(Cloud().RequestCount(), 2);
  // Two requests were out, one from each run; the count falls to 1 when the older one is answered.
  ASSERT_TRUE(StepUntil([&] { return Cloud().PendingRequests() == 1; }, "the first answer", 60));
  EXPECT_TRUE(TargetObjects().empty()) << "the old run's answer makes no target";
  // The old answer leaves the new run's details as they were at its start.
  EXPECT_EQ(Sample().resolveInfo->Index, 0);
  EXPECT_EQ(Sample().resolveInfo->TargetName, "-");
  EXPECT_TRUE(Sample().resolveInfo->Running) << "the new run's request is still out";
  ASSERT_TRUE(StepUntilPanel("Index: 1\n", 60));
  EXPECT_TRUE(PanelHas("TargetName: -\n\tCloudStatus: TargetNotFound"));
  EXPECT_TRUE(TargetObjects().empty());

  // An answer after StopResolve, and one after the script is gone.
  Cloud().SetLatencyFrames(10);
  Sim().Show("cat");
  ASSERT_TRUE(StepUntil([&] { return Cloud().PendingRequests() == 1; }, "a request", 200));
  Sample().StopResolve();
  // Two frames more than the latency of 10, so the answer has arrived and been dropped.
  StepFrames(12);
  EXPECT_TRUE(TargetObjects().empty());
  EXPECT_EQ(Sample().resolveInfo, nullptr);

  // Taken while the sample lives, because the session is still checked after the sample is
  // destroyed.
  ar::ArSession& session = *Sample().Session;
  Sample().StartAutoResolve(1.0f);
  const std::size_t handlers = session.FrameChange.HandlerCount();
  ASSERT_TRUE(StepUntil([&] { return Cloud().PendingRequests() == 1; }, "a request", 200));
  Engine().Destroy(Sample().Owner());
  StepFrames();
  EXPECT_EQ(session.FrameChange.HandlerCount(), handlers - 1) << "unsubscribed on destruction";
  // The request outlives the sample, so its answer arrives with no script left to take it.
  StepFrames(12);
  EXPECT_EQ(Cloud().PendingRequests(), 0u);
  EXPECT_TRUE(TargetObjects().empty());
}

}  // namespace
