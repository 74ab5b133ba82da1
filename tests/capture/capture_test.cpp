// Snapshots for the album and the first-frame signal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "capture/camera_recording_sample.h"
#include "capture/camera_state_controller.h"
#include "host_bridge/android_bridge.h"
#include "host_bridge/native_message_bridge.h"
#include "platform/assets/image_codec.h"
#include "platform/engine/camera.h"
#include "tests/support/module_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 31 January 2024, 09:05:07 local time.
std::chrono::system_clock::time_point LocalTime() {
  return armod::testing::LocalTime(2024, 1, 31, 9, 5, 7);
}

// StartOn fixes the clock before the scene starts, so the tests that use it can spell out whole
// file names. The tests then ask for snapshots through Host or the capture script itself and step
// frames before they look at the log and the disk.
class CaptureTest : public armod::testing::ModuleTest {
 protected:
  // The AR scene on a phone. Without the host's Java VM the Android call-outs raise, which the engine logs;
  // the capture does not depend on them.
  void StartOn(engine::RuntimePlatform platform) {
    // The platform has to be set before StartAR, because the capture script picks its root from
    // the platform and makes its folders when it is created.
    SimulatePhone(platform);
    Engine().Clock().Set(LocalTime());
    Host("StartAR");
    StepFrames(5);
    // Drops what the start itself logged, so that later line checks see only what the test's own
    // captures cause.
    ClearLog();
  }
};

// Both requests come before the next frame and under the same clock reading, so time alone cannot
// tell the names apart. The first gets the plain name and the second the suffix _2, both in the
// log and on disk.
TEST_F(CaptureTest, OnAndroidSnapshotsAreNamedByTheSecondAndNeverOverwriteEachOther) {
  StartOn(engine::RuntimePlatform::Android);
  EXPECT_TRUE(fs::is_directory(DeviceRoot() / "storage/emulated/0/DCIM/video"));
  EXPECT_TRUE(fs::is_directory(DeviceRoot() / "storage/emulated/0/DCIM/picture"));
  Host("CameraRecording");
  Host("CameraRecording");
  StepFrames(2);
  EXPECT_THAT(
      LinesWith("=====NativeMessageBridge.SaveToAlbom"),
      ElementsAre("=====NativeMessageBridge.SaveToAlbom /AR_RecordingTexture_2024-01-31-09-05-07.jpg",
                  "=====NativeMessageBridge.SaveToAlbom /AR_RecordingTexture_2024-01-31-09-05-07_2.jpg"));
  // The logged path starts with a slash and is relative to this folder, so the files are looked
  // for here under the same names.
  const fs::path appData = DeviceRoot() / "storage/emulated/0/Android/data/com.mivo.tandril/files";
  EXPECT_TRUE(fs::exists(appData / "AR_RecordingTexture_2024-01-31-09-05-07.jpg"));
  EXPECT_TRUE(fs::exists(appData / "AR_RecordingTexture_2024-01-31-09-05-07_2.jpg"));
  // A file already on disk from an earlier run is not overwritten either.
  auto* capture = Engine().FindObjectOfType<CameraRecordingSample>();
  // Asks the script directly, without the host. The plain name and _2 are on disk by now, so the
  // count goes on to _3.
  EXPECT_EQ(capture->RecordingPictureToSave(), "/AR_RecordingTexture_2024-01-31-09-05-07_3.jpg");
}

// Breaks one capture at a time at a different step of the save, and compares the folder listing
// with the one taken before the first capture. A capture that follows the last failure must then
// succeed.
TEST_F(CaptureTest, ASnapshotThatCannotBeWrittenLeavesNoFileAndIsLoggedOnceNamingIt) {
  StartOn(engine::RuntimePlatform::Android);
  const fs::path appData = DeviceRoot() / "storage/emulated/0/Android/data/com.mivo.tandril/files";
  // Lists regular files only, so subfolders do not count. The sort matters: directory_iterator
  // gives no fixed order, and both the vector comparison and set_difference below depend on one.
  const auto snapshots = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(appData)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  // Taken after the scene has started, so files that were there before the first capture are not
  // mistaken for leftovers.
  const std::vector<std::string> before = snapshots();
  struct Case {
    const char* name;
    engine::WriteFault fault;
    const char* reason;
  };
  // The errno in each row decides the system text the log line must carry: ENOSPC gives "No space
  // left on device", EROFS gives "Read-only file system". The two Write rows differ in the errno
  // and in the last flag, which is set for the write cut short.
  const Case cases[] = {
      {"a full disk", {engine::WriteStep::Write, 1, ENOSPC, false}, "No space left on device"},
      {"a write cut short", {engine::WriteStep::Write, 1, EIO, true}, "Input/output error"},
      {"a failed sync", {engine::WriteStep::Sync, 1, EIO, false}, "Input/output error"},
      {"a failed flush", {engine::WriteStep::Flush, 1, EIO, false}, "Input/output error"},
      {"a read-only folder at the rename",
       {engine::WriteStep::Rename, 1, EROFS, false},
       "Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared in each round, or the count of one line below would include the failures of the rows
    // before.
    ClearLog();
    Engine().Files().SetWriteFault(c.fault);
    Host("CameraRecording");
    StepFrames(2);
    // The Android call-outs raise too, without the host's Java VM; only the capture's own line counts.
    const auto errors = LinesWith("screen capture");
    // An ASSERT and not an EXPECT, since errors[0] is read next and an empty list would make that
    // read invalid.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // Matched without the extension, so a numeric suffix on the name does not matter here.
    EXPECT_THAT(errors[0], ::testing::HasSubstr("AR_RecordingTexture_2024-01-31-09-05-07"));
    EXPECT_THAT(errors[0], ::testing::HasSubstr(c.reason));
    EXPECT_EQ(snapshots(), before) << "neither a partial snapshot nor a temporary file is left";
  }
  // No fault is set or cleared here. The last one was used up by the capture it broke, so this
  // capture is expected to go through and shows that a failure does not block the next one.
  ClearLog();
  Host("CameraRecording");
  StepFrames(2);
  EXPECT_TRUE(LinesWith("screen capture").empty());
  std::vector<std::string> added;
  const std::vector<std::string> after = snapshots();
  // The new file is found by difference, not by a fixed name, since which suffix it gets after
  // five failures is not the point. Both lists are sorted, as set_difference requires.
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  ASSERT_EQ(added.size(), 1u);
  std::ifstream in(appData / added[0], std::ios::binary);
  // Read as binary and in full, so the decoder sees exactly the bytes on disk.
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_NO_THROW(assets::DecodeImage(bytes)) << "the next snapshot is written whole";
}

// A host that opens each reported snapshot the moment it is told of it.
class OpeningHost : public NativeBridgeBase {
 public:
  explicit OpeningHost(engine::Engine& engine) : engine_(engine) {}
  // Reads the file inside the call. A report that came before the file was complete would
  // therefore fail to decode and land in unreadable with its reason, instead of passing because
  // the file was finished later.
  void SaveToAlbom(const std::string& path) override {
    const std::string file = engine_.AppDataFolder() + path;
    try {
      assets::DecodeImage(engine_.Files().ReadAllBytes(file));
      opened.push_back(path);
    } catch (const std::exception& e) {
      unreadable.push_back(path + ": " + e.what());
    }
  }
  // The remaining callbacks play no part in snapshots, so they do nothing.
  void KavoStart() override {}
  void RecognizeSuccess(const std::string&, std::int32_t) override {}
  void RecognizeLose() override {}
  void OnClickModel(const std::string&) override {}
  void OnModelLoadFinish(const std::string&, std::int32_t) override {}

  // A report goes into exactly one of the two lists, so together they also tell how many reports
  // came.
  std::vector<std::string> opened, unreadable;

 private:
  // Not owned. The engine must still be alive whenever the bridge calls this host.
  engine::Engine& engine_;
};

TEST_F(CaptureTest, TheHostIsToldOfASnapshotOnlyOnceItIsWholeOnDiskAndNotAtAllWhenItFails) {
  StartOn(engine::RuntimePlatform::Android);
  auto host = std::make_unique<OpeningHost>(Engine());
  // The reference is taken before the move below. Ownership then passes to the bridge, and told
  // stays valid as long as the bridge keeps this host.
  OpeningHost& told = *host;
  NativeMessageBridge::Its()->bridge = std::move(host);
  Host("CameraRecording");
  StepFrames(2);
  EXPECT_THAT(told.unreadable, ElementsAre());
  EXPECT_THAT(told.opened, ElementsAre("/AR_RecordingTexture_2024-01-31-09-05-07.jpg"));

  ClearLog();
  Engine().Files().SetWriteFault(engine::WriteFault{engine::WriteStep::Write, 1, ENOSPC, false});
  Host("CameraRecording");
  StepFrames(2);
  EXPECT_THAT(told.unreadable, ElementsAre());
  // The one entry is the first snapshot's. A report of the failed one would make it two, or add a
  // line to unreadable.
  EXPECT_EQ(told.opened.size(), 1u) << "a snapshot that was not written is not reported";
  EXPECT_TRUE(LinesWith("SaveToAlbom").empty());
  // ElementsAre with one matcher also demands that this is the only error. The name ends in _2
  // because the first, successful snapshot holds the plain one.
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error),
              ElementsAre(AllOf(HasSubstr("no snapshot was saved"),
                                HasSubstr("AR_RecordingTexture_2024-01-31-09-05-07_2"),
                                HasSubstr("No space left on device"))));
}

TEST_F(CaptureTest, OnIosSnapshotsGoToThePictureFolder) {
  StartOn(engine::RuntimePlatform::IPhonePlayer);
  auto* capture = Engine().FindObjectOfType<CameraRecordingSample>();
  // On this platform the returned name carries its folder and is relative to the app data folder,
  // unlike on Android, where it is the bare file name behind a slash.
  EXPECT_EQ(capture->RecordingPictureToSave(), "/DCIM/picture/AR_RecordingTexture_2024-01-31-09-05-07.jpg");
  EXPECT_EQ(capture->pictureSavePath, Engine().AppDataFolder() + "/DCIM/picture");
  // The name is returned before the file is looked for. A frame and Drain() come in between, so
  // the test does not rely on the file being there at once.
  StepFrames();
  Drain();
  EXPECT_TRUE(Engine().Files().FileExists(Engine().AppDataFolder() +
                                          "/DCIM/picture/AR_RecordingTexture_2024-01-31-09-05-07.jpg"));
}

// No phone is simulated here, so the fixture's own platform applies. The root folder still has a
// value, but the empty name means there is no snapshot to save.
TEST_F(CaptureTest, OnOtherPlatformsTheNameIsEmptyAndNothingIsWritten) {
  Engine().Clock().Set(LocalTime());
  StartAndLoad({"engine", "cube", "lockedcard"});
  auto* capture = Engine().FindObjectOfType<CameraRecordingSample>();
  EXPECT_EQ(capture->GetDirPath(), Engine().AppDataFolder() + "/DCIM");
  EXPECT_EQ(capture->RecordingPictureToSave(), "");
  EXPECT_EQ(capture->StopRecording(), "");
}

TEST_F(CaptureTest, TheFirstFrameSignalWaitsForABridge) {
  Sim();
  // A camera that renders in a scene with no bridge yet keeps its signal for later.
  Engine().Destroy(*Engine().Find("NativeMessageBridge"));
  // Runs a frame between the removal of the bridge and the new camera, so that the camera's first
  // frames find no bridge.
  StepFrames();
  auto& cameraObject = Engine().CreateObject("Camera");
  cameraObject.AddComponent<engine::Camera>();
  auto* signal = cameraObject.AddComponent<CameraStateController>();
  StepFrames(3);
  // The flag stays true while the signal is pending, here over three frames, and turns false once
  // a bridge has taken it.
  EXPECT_TRUE(signal->isFirstRender2);
  auto& bridgeObject = Engine().CreateObject("NativeMessageBridge");
  // isNeedCallBack is set in the callback given to AddComponentWith, so it is already true when
  // the next frame runs.
  bridgeObject.AddComponentWith<NativeMessageBridge>([](NativeMessageBridge& b) { b.isNeedCallBack = true; });
  StepFrames();
  EXPECT_FALSE(signal->isFirstRender2);
  // The exact list proves both the order and that the signal went out once, not once for each
  // frame it had waited.
  EXPECT_THAT(LinesWith("Kavo"), ElementsAre("=====KavoStart", "===== ZuKavoDidStartFinish"));
}

}  // namespace

namespace {

using ::testing::ElementsAre;

class CaptureRootTest : public armod::testing::ModuleTest {
 protected:
  CaptureRootTest() : ModuleTest(std::vector<std::string>{}) {}
};

TEST_F(CaptureRootTest, TheCaptureRootFollowsThePlatform) {
  Sim();
  // On an inactive object the script is not created, so no folder is made while the platforms change.
  auto& holder = Engine().CreateObject("Capture");
  holder.SetActive(false);
  auto* capture = holder.AddComponent<CameraRecordingSample>();
  // Read before the loop switches platforms, so the expected roots do not move with the platform
  // under test.
  const std::string appData = Engine().AppDataFolder(), shipped = Engine().ShippedDataFolder();
  // Android has a fixed root outside the app data folder, the Windows editor uses the shipped data
  // folder, and the other three rows share the app data folder.
  const std::pair<engine::RuntimePlatform, std::string> cases[] = {
      {engine::RuntimePlatform::Android, "/storage/emulated/0/DCIM"},
      {engine::RuntimePlatform::WindowsEditor, shipped + "/DCIM"},
      {engine::RuntimePlatform::LinuxEditor, appData + "/DCIM"},
      {engine::RuntimePlatform::IPhonePlayer, appData + "/DCIM"},
      {engine::RuntimePlatform::LinuxPlayer, appData + "/DCIM"},
  };
  for (const auto& [platform, root] : cases) {
    // The same object is asked again after each switch, so GetDirPath must work the root out on
    // each call and not keep the first answer.
    Engine().Platform().SetPlatform(platform);
    EXPECT_EQ(capture->GetDirPath(), root);
  }
}

TEST_F(CaptureRootTest, OnAndroidTheReportedPathIsTheFileTheEngineWrites) {
  SimulatePhone(engine::RuntimePlatform::Android);
  // The rest of the test compares a reported path with the disk, which only makes sense if the
  // bridge's constant and the engine's folder agree.
  ASSERT_EQ(Engine().AppDataFolder(), AndroidBridge::kAppFilesFolder);
  Host("StartAR");
  StepFrames(5);
  ClearLog();
  Host("CameraRecording");
  StepFrames(2);
  const auto lines = LinesWith("===== ZuSnapshotDidSavedToFile");
  ASSERT_EQ(lines.size(), 1u);
  // The path follows the marker without a separator, so cutting off the marker's length leaves a
  // path such as "/storage/...".
  const std::string reported = lines[0].substr(std::string("===== ZuSnapshotDidSavedToFile").size());
  // The leading slash has to go: joining a filesystem path with an absolute one discards the left
  // side, and the check would look outside DeviceRoot().
  EXPECT_TRUE(fs::is_regular_file(DeviceRoot() / reported.substr(1))) << reported;
}

}  // namespace
