// The video prop's screen: where its video comes from on each platform, when it plays, and what a failed
// or cut-off copy leaves behind.

#include "sparse_map_editor/video_player_agent.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ar/message_popup.h"
#include "platform/ar/video_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "platform/media/video_player.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/worker_gate.h"

namespace {

namespace fs = std::filesystem;
using engine::RuntimePlatform;
using media::VideoRequest;
using SpatialMap_SparseSpatialMap::VideoPlayerAgent;

// Drives the video prop in a test engine whose folders are real ones under a temporary folder, and
// judges it by the player's URL and last request, the logged errors and the files on the simulated
// device. A test sets up the platform and the shipped file, makes a screen, then steps frames. On
// Android below API level 29 the prop plays a copy that the engine's worker writes, so those tests
// wait for Ready; from 29 on it plays a web address, and on the other platforms the shipped file
// itself.
constexpr const char* kVideo = "SampleVideos/sample.mp4";
constexpr const char* kPhoneAppData = "/storage/emulated/0/Android/data/com.mivo.tandril/files";
const std::string kCopyPath = std::string(kPhoneAppData) + "/SampleVideos/sample.mp4";
const std::string kWebUrl = "https://media.example.com/lumo/video/sample.mp4";
const std::string kWebNotice =
    "Use web video to workaround Kavo VideoPlayer bug on Android Q\nthe video play may be slow";

// A file that cannot be opened reads as empty instead of raising an error, so a missing copy still
// compares unequal to a clip that has bytes.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VideoAgentTest : public armod::testing::EngineTest {
 protected:
  // Holds plain pointers to two components of one engine object. Copying a Screen copies the
  // pointers, not the prop, so a test may loop over {first, second} and still look at the real
  // ones.
  struct Screen {
    media::VideoPlayer* player = nullptr;
    VideoPlayerAgent* agent = nullptr;
  };

  // The real clip at `relative` in the shipped data folder.
  void ShipVideo(const std::string& relative = kVideo) {
    // copy_file makes no folders, so the parent has to exist first.
    fs::create_directories((ShippedDataPath() / relative).parent_path());
    fs::copy_file(fs::path(ARMOD_TEST_DATA_DIR) / "video/tree.mp4", ShippedDataPath() / relative,
                  fs::copy_options::overwrite_existing);
  }
  std::vector<std::uint8_t> Shipped() const { return ReadBytes(ShippedDataPath() / kVideo); }

  // After this call the engine works with device paths, while a test's own fs calls must go
  // through OnDevice. The shipped folder is linked into the device root, not copied, so a clip
  // shipped after this call is seen as well.
  void Android(int apiLevel) {
    SimulatePhone(RuntimePlatform::Android, kPhoneAppData);
    Engine().Platform().SetOsApiLevel(apiLevel);
  }
  // Takes an absolute path and drops its leading slash: joining a std::filesystem path with an
  // absolute one discards the left side, so "/storage/a" would escape the device root, where
  // "storage/a" lands inside it. An empty path makes substr throw.
  fs::path OnDevice(const std::string& path) const { return DeviceRoot() / path.substr(1); }
  fs::path CopyOnDevice() const { return OnDevice(kCopyPath); }

  // The path, and false for playable, are written in the callback, before any frame is stepped.
  // With `playable` true nothing is written, so the agent's default is what gets tested. The
  // object's name "Screen" appears in the expected text of the refused-path errors.
  Screen MakeScreen(const std::string& video = kVideo, bool playable = true) {
    auto& object = Engine().CreateObject("Screen");
    Screen s;
    s.player = object.AddComponent<media::VideoPlayer>();
    s.agent = object.AddComponentWith<VideoPlayerAgent>([&](VideoPlayerAgent& a) {
      a.VideoInShippedData = video;
      if (!playable) a.SetPlayable(false);
    });
    return s;
  }

  std::vector<std::string> Errors() const { return LoggedTexts(engine::LogLevel::Error); }
  std::size_t NoticesQueued() { return ar::MessagePopup::Of(Engine()).QueuedCount(); }
};

// One row of the platform table. A row with copyPresent needs shippedPresent too, because the test
// makes the earlier copy from the shipped file. The label becomes part of the test's name, so it
// must be unique and made of letters and digits.
struct SourceCase {
  const char* label;
  RuntimePlatform platform;
  int apiLevel;  // Android only
  bool copyPresent;
  bool shippedPresent;
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class VideoSourceTableTest : public VideoAgentTest, public ::testing::WithParamInterface<SourceCase> {};

// Off Android the shipped file is played in place, even when it is missing, from the first frame on.
TEST_P(VideoSourceTableTest, PlayersGetTheirUrlAsThePlatformAndApiLevelSay) {
  const SourceCase& c = GetParam();
  const bool android = c.platform == RuntimePlatform::Android;
  if (android) {
    Android(c.apiLevel);
  } else {
    Engine().Platform().SetPlatform(c.platform);
  }
  if (c.shippedPresent) ShipVideo();
  // Taken before the prop runs and compared at the end, to show that an existing copy is left
  // alone.
  struct stat before {};
  if (c.copyPresent) {
    fs::create_directories(CopyOnDevice().parent_path());
    fs::copy_file(ShippedDataPath() / kVideo, CopyOnDevice());
    ASSERT_EQ(::stat(CopyOnDevice().c_str(), &before), 0);
  }
  const Screen s = MakeScreen();
  StepFrames();

  const std::string shippedPath = (ShippedDataPath() / kVideo).string();
  std::string url;
  bool copies = false;
  if (!android) {
    url = (c.platform == RuntimePlatform::WindowsPlayer || c.platform == RuntimePlatform::WindowsEditor
               ? "file:///"
               : "file://") +
          shippedPath;
  } else if (c.apiLevel >= 29) {
    // API level 29 is Android 10 (Q). The web address is expected even in the rows where a copy is
    // already on the device.
    url = kWebUrl;
  } else {
    url = "file://" + kCopyPath;
    // With a copy in place there is nothing to wait for, and the prop must be ready after the
    // first frame.
    copies = !c.copyPresent;
  }
  EXPECT_EQ(s.player->source, media::VideoSource::Url);
  if (copies) {
    // The first frame only requests the shipped file and the copy is queued in a later one, so
    // these checks hold however fast the worker is.
    EXPECT_FALSE(s.agent->Ready()) << "ready before the copy was made";
    EXPECT_EQ(s.player->LastRequest(), VideoRequest::Idle);
    EXPECT_EQ(s.player->Url(), "");
    ASSERT_TRUE(StepUntil([&] { return s.agent->Ready(); }, "the copy", 20));
    EXPECT_EQ(ReadBytes(CopyOnDevice()), Shipped()) << "the copy is the shipped file";
  }
  EXPECT_TRUE(s.agent->Ready());
  EXPECT_EQ(s.player->Url(), url);
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Play);
  EXPECT_EQ(NoticesQueued(), android && c.apiLevel >= 29 ? 1u : 0u);
  // EXPECT_EQ does not end the test, so this guard keeps back() off an empty queue when the count
  // above is wrong.
  if (NoticesQueued() == 1) {
    EXPECT_EQ(ar::MessagePopup::Of(Engine()).Queued().back().text, kWebNotice);
    EXPECT_EQ(ar::MessagePopup::Of(Engine()).Queued().back().seconds, 5);
  }
  if (c.copyPresent) {
    struct stat after {};
    ASSERT_EQ(::stat(CopyOnDevice().c_str(), &after), 0);
    // A new file renamed over the copy would change the inode, and a rewrite in place would change
    // the modification time, so both are compared.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the copy was replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  } else if (android && c.apiLevel >= 29) {
    EXPECT_FALSE(fs::exists(CopyOnDevice().parent_path())) << "a web video copies nothing";
  }
  // Further frames give a late error the chance to show up before the log is checked.
  StepFrames(3);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// The level is 0 off Android, where the test does not use it. Levels 28 and 29 lie on either side
// of the switch to the web address, and 30 shows that the switch holds above 29 and not just at
// it.
INSTANTIATE_TEST_SUITE_P(
    Platforms, VideoSourceTableTest,
    ::testing::Values(SourceCase{"Editor", RuntimePlatform::WindowsEditor, 0, false, true},
                      SourceCase{"EditorMissingFile", RuntimePlatform::OSXEditor, 0, false, false},
                      SourceCase{"iOS", RuntimePlatform::IPhonePlayer, 0, false, true},
                      SourceCase{"iOSMissingFile", RuntimePlatform::IPhonePlayer, 0, false, false},
                      SourceCase{"macOS", RuntimePlatform::OSXPlayer, 0, false, true},
                      SourceCase{"Windows", RuntimePlatform::WindowsPlayer, 0, false, true},
                      SourceCase{"WindowsMissingFile", RuntimePlatform::WindowsPlayer, 0, false, false},
                      SourceCase{"Android28FirstRun", RuntimePlatform::Android, 28, false, true},
                      SourceCase{"Android28WithCopy", RuntimePlatform::Android, 28, true, true},
                      SourceCase{"Android29", RuntimePlatform::Android, 29, false, true},
                      SourceCase{"Android29WithCopy", RuntimePlatform::Android, 29, true, true},
                      SourceCase{"Android30", RuntimePlatform::Android, 30, false, true},
                      SourceCase{"Android30WithCopy", RuntimePlatform::Android, 30, true, true}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.label); });

TEST_F(VideoAgentTest, PlayableFollowsOnlyOnceReadyAndAgainOnEveryReenable) {
  Android(28);
  ShipVideo();
  const Screen s = MakeScreen();
  StepFrames();
  ASSERT_FALSE(s.agent->Ready());
  // The true in the middle would show up as a Play request if writes were passed on before ready.
  // The last value, false, is the one that must be applied once the copy is done.
  s.agent->SetPlayable(false);
  s.agent->SetPlayable(true);
  s.agent->SetPlayable(false);
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Idle) << "a write before ready reached the player";
  EXPECT_FALSE(s.agent->Playable());
  ASSERT_TRUE(StepUntil([&] { return s.agent->Ready(); }, "the copy", 20));
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Pause) << "written false before ready: it ends paused";

  s.agent->SetPlayable(true);
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Play);
  s.agent->Owner().SetActive(false);
  // Written while the object is inactive; the player must have the new value as soon as the object
  // is active again.
  s.agent->SetPlayable(false);
  s.agent->Owner().SetActive(true);
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Pause);
  s.agent->Owner().SetActive(false);
  s.agent->SetPlayable(true);
  // Pausing the player directly makes Pause its last request, so the Play seen below can come only
  // from the re-enabling and not from the write to playable just above.
  s.player->Pause();
  s.agent->Owner().SetActive(true);
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Play) << "re-enabled, it resumes as playable says";
}

TEST_F(VideoAgentTest, ADirectSourceWrittenUnplayableBeforeItsFirstFrameStartsPaused) {
  ShipVideo();
  const Screen s = MakeScreen(kVideo, false);
  StepFrames();
  EXPECT_TRUE(s.agent->Ready());
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Pause);
}

// Bad paths never reach the file system: nothing is read, copied or shown, and the player is left alone.
TEST_F(VideoAgentTest, AVideoPathOutsideTheShippedDataIsRefusedWithOneLine) {
  Android(28);
  ShipVideo();
  // Each path breaks the rule in its own way: empty, absolute, a backslash, a parent folder at the
  // start, in the middle or at the end, and a drive letter. "SampleVideos/.." is refused although
  // it would not climb above the shipped folder.
  const std::vector<std::string> refused = {"",
                                            "/SampleVideos/sample.mp4",
                                            "SampleVideos\\sample.mp4",
                                            "../sample.mp4",
                                            "SampleVideos/../../x.mp4",
                                            "SampleVideos/..",
                                            "C:/sample.mp4"};
  std::vector<Screen> screens;
  for (const std::string& path : refused) screens.push_back(MakeScreen(path));
  StepFrames(5);
  std::vector<std::string> expected;
  for (const std::string& path : refused)
    expected.push_back("VideoPlayerAgent: \"" + path +
                       "\" of Screen is not a relative path inside the shipped data folder");
  // The comparison also fixes the order, that of the screens' creation, and the count: one line
  // per prop after five frames.
  EXPECT_EQ(Errors(), expected);
  for (const Screen& s : screens) {
    EXPECT_FALSE(s.agent->Ready());
    EXPECT_EQ(s.player->Url(), "");
    EXPECT_EQ(s.player->LastRequest(), VideoRequest::Idle);
  }
  EXPECT_FALSE(fs::exists(OnDevice(kPhoneAppData) / "SampleVideos"));
  EXPECT_EQ(NoticesQueued(), 0u);
  EXPECT_TRUE(ar::IsShippedVideoPath("a..b/..c.mp4")) << "dots inside a name are no parent folder";
}

TEST_F(VideoAgentTest, AMissingOrEmptyShippedFileLeavesTheVideoNeverReady) {
  Android(28);
  fs::create_directories(ShippedDataPath() / "SampleVideos");
  // Opening the stream creates the file with no bytes, and the temporary closes it at the end of
  // the statement.
  std::ofstream(ShippedDataPath() / "SampleVideos/empty.mp4").flush();
  const Screen missing = MakeScreen(kVideo);
  const Screen empty = MakeScreen("SampleVideos/empty.mp4");
  StepFrames(10);
  EXPECT_FALSE(missing.agent->Ready());
  EXPECT_FALSE(empty.agent->Ready());
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  // The first error belongs to the missing file, as its screen was made first; only the path in it
  // is checked.
  EXPECT_NE(errors[0].find("SampleVideos/sample.mp4"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], "VideoPlayerAgent: cannot copy " + std::string(kPhoneAppData) +
                           "/SampleVideos/empty.mp4: the shipped video is empty");
  // No folder is made on the device until there is something to put into it.
  EXPECT_FALSE(fs::exists(OnDevice(kPhoneAppData) / "SampleVideos"));
}

// A folder in the copy's place makes the copy fail: one line, never ready, not tried again in this run,
// and tried again (and made) by the next run once the folder is gone.
TEST_F(VideoAgentTest, AFailedCopyIsReportedOnceAndNotRetriedUntilTheNextRun) {
  Android(28);
  ShipVideo();
  // A folder with the copy's own name. The expected error ends with the system's text for EISDIR.
  fs::create_directories(CopyOnDevice());
  const Screen first = MakeScreen();
  StepFrames(10);
  // Made after the first prop has failed. It adds no second error and gets no URL, so the failure
  // is remembered for the engine's run and not just for one prop.
  const Screen second = MakeScreen();
  StepFrames(10);
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"VideoPlayerAgent: cannot copy " + kCopyPath + ": Is a directory"});
  for (const Screen& s : {first, second}) {
    EXPECT_FALSE(s.agent->Ready());
    EXPECT_EQ(s.player->LastRequest(), VideoRequest::Idle);
    EXPECT_EQ(s.player->Url(), "");
  }
  EXPECT_EQ(Engine().Tasks().LiveCount(), 0u) << "a failed copy still polls";

  fs::remove(CopyOnDevice());
  // A second engine in the same process stands for the next run, so the remembered failure must
  // belong to the engine and not be a process-wide static. It is set up by hand on the same device
  // root, since the fixture's helpers act on the fixture's engine.
  engine::Engine nextRun;
  nextRun.Platform().SetPlatform(RuntimePlatform::Android);
  nextRun.Platform().SetOsApiLevel(28);
  nextRun.Files().SetDeviceRoot(DeviceRoot());
  nextRun.SetAppDataFolder(kPhoneAppData);
  nextRun.SetShippedDataFolder("/shipped");
  auto& object = nextRun.CreateObject("Screen");
  auto* player = object.AddComponent<media::VideoPlayer>();
  object.AddComponentWith<VideoPlayerAgent>([](VideoPlayerAgent& a) { a.VideoInShippedData = kVideo; });
  for (int i = 0; i < 20 && player->Url().empty(); ++i) {
    // Does what Drain does for the fixture's engine: work on other threads is finished before each
    // step, so 20 frames are enough on a busy machine too.
    ASSERT_TRUE(nextRun.WaitIdle(std::chrono::seconds(30)));
    nextRun.Step(kFrameSeconds);
  }
  EXPECT_EQ(player->Url(), "file://" + kCopyPath);
  EXPECT_EQ(ReadBytes(CopyOnDevice()), Shipped());
  // TearDown shuts down only the fixture's engine.
  nextRun.Shutdown();
}

// The copy goes through a temporary file and a rename: a disk that fills up midway leaves no video that a
// later run would take for the copy.
TEST_F(VideoAgentTest, ACopyCutShortLeavesNoTruncatedVideo) {
  Android(28);
  ShipVideo();
  // Makes writing fail with ENOSPC, the error of a full disk; its strerror text must end the
  // logged line.
  Engine().Files().SetWriteFault(engine::WriteFault{engine::WriteStep::Write, 1, ENOSPC, true});
  const Screen s = MakeScreen();
  StepFrames(10);
  EXPECT_FALSE(s.agent->Ready());
  EXPECT_EQ(Errors(), std::vector<std::string>{"VideoPlayerAgent: cannot copy " + kCopyPath + ": " +
                                               std::strerror(ENOSPC)});
  // The folder shows that the copy did get under way, so finding it empty means the partial file
  // was removed. is_empty would throw if the folder were missing.
  ASSERT_TRUE(fs::is_directory(CopyOnDevice().parent_path()));
  EXPECT_TRUE(fs::is_empty(CopyOnDevice().parent_path())) << "a partial file was left behind";
}

// The worker's action owns what it writes: the prop deactivated while its copy waits on the worker never
// becomes ready, the copy is still finished on disk, and the next prop plays it at once.
TEST_F(VideoAgentTest, APropDeactivatedMidCopyLeavesAFinishedCopyForTheNextProp) {
  Android(28);
  ShipVideo();
  const Screen s = MakeScreen();
  StepFrames();  // the shipped file is requested
  Drain();       // and has arrived
  {
    // Holds the worker until the end of this block, so the prop can be deactivated while its copy
    // is certain to be waiting.
    armod::testing::WorkerGate gate(Engine());
    // Step is called directly in this block: StepFrames drains first, and would wait for the held
    // worker until its 30 second bound failed the test.
    Engine().Step(kFrameSeconds);  // the copy is queued behind the gate
    EXPECT_EQ(Engine().Tasks().LiveCount(), 1u) << "no task waits for the copy";
    s.agent->Owner().SetActive(false);
    Engine().Step(kFrameSeconds);
    EXPECT_EQ(Engine().Tasks().LiveCount(), 0u);
    EXPECT_FALSE(fs::exists(CopyOnDevice())) << "the copy ran before the gate opened";
  }
  // The gate is gone, so the drain in this call lets the queued copy run to its end although its
  // prop is inactive.
  StepFrames();
  EXPECT_EQ(ReadBytes(CopyOnDevice()), Shipped());
  s.agent->Owner().SetActive(true);
  StepFrames(3);
  EXPECT_FALSE(s.agent->Ready()) << "a prop cut off mid-copy never becomes ready";
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Idle);

  // A new prop needs one frame, as it finds the finished copy on the device.
  const Screen next = MakeScreen();
  StepFrames();
  EXPECT_TRUE(next.agent->Ready());
  EXPECT_EQ(next.player->Url(), "file://" + kCopyPath);
  EXPECT_EQ(next.player->LastRequest(), VideoRequest::Play);
}

// Run under ThreadSanitizer too: the main thread sees the whole file once it sees the copy done.
TEST_F(VideoAgentTest, ALargeCopyIsCompleteWhenTheScreenGetsItsUrl) {
  Android(28);
  std::vector<std::uint8_t> big(24 << 20);
  // The product is shifted first and the cast then keeps the low 8 bits: i = 1 gives 0x9E3779B1,
  // so 0x9E, and i = 2 gives 0x13C6EF362, so 0x3C. Varied bytes make a lost or misplaced block
  // show up in the comparison, which a file of equal bytes would hide.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  fs::create_directories(ShippedDataPath() / "SampleVideos");
  // The temporary stream is flushed and closed at the end of the statement, so the 25,165,824
  // bytes are on disk before the screen is made.
  std::ofstream(ShippedDataPath() / kVideo, std::ios::binary)
      .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
  std::size_t sizeSeen = 0;
  const Screen s = MakeScreen(kVideo, false);  // these bytes are no video to open
  // Draining would wait for the worker before each look and so hide a Ready that comes too early.
  // If 200 quick frames pass before the copy is done, the drained wait below takes over.
  for (int i = 0; i < 200 && !s.agent->Ready(); ++i) Engine().Step(kFrameSeconds);  // not drained: polled
  if (!s.agent->Ready()) {
    ASSERT_TRUE(StepUntil([&] { return s.agent->Ready(); }, "the large copy"));
  }
  // Read right after Ready is seen, with no drain in between, so a copy reported done too soon
  // would show a smaller size.
  sizeSeen = static_cast<std::size_t>(fs::file_size(CopyOnDevice()));
  EXPECT_EQ(sizeSeen, big.size());
  EXPECT_EQ(ReadBytes(CopyOnDevice()), big);
}

}  // namespace
