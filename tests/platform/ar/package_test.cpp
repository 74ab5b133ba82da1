// The AR package's smaller parts: names, URLs, the popup, target data files, motion tracking and the
// camera picture's consumers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/ar_types.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/coloring_paints.h"
#include "platform/ar/image_convert.h"
#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/message_popup.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/ar/path_to_url.h"
#include "platform/ar/picture_cache.h"
#include "platform/ar/picture_coloring.h"
#include "platform/ar/screen_to_image.h"
#include "platform/ar/shipped_file_reader.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/surface_tracker.h"
#include "platform/ar/target_file.h"
#include "platform/assets/image_codec.h"
#include "platform/graphics/mesh_renderer.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/json_number_cases.h"
#include "tests/support/worker_gate.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks the package's small parts against fixed expectations. Names, URLs, decoding and texel
// painting are plain functions and are called directly, often over a table of cases. The parts
// that live in an engine go through PackageTest, which installs a simulated device with a camera
// and a session; its tests arrange the simulator, step frames and read the results back. The
// picture cache has a fixture of its own that needs only an engine.
TEST(ArNames, EveryValueHasThePackagesName) {
  EXPECT_EQ(ar::Name(ar::CenterMode::FirstTarget), "FirstTarget");
  EXPECT_EQ(ar::Name(ar::CenterMode::Camera), "Camera");
  EXPECT_EQ(ar::Name(ar::CenterMode::SpecificTarget), "SpecificTarget");
  EXPECT_EQ(ar::Name(ar::CenterMode::WorldRoot), "WorldRoot");
  EXPECT_EQ(ar::Name(ar::CenterMode::ExternalControl), "ExternalControl");
  EXPECT_EQ(static_cast<int>(ar::CenterMode::ExternalControl), 4) << "the order is the package's";
  EXPECT_EQ(ar::Name(ar::TrackingStatus::NotTracking), "NotTracking");
  EXPECT_EQ(ar::Name(ar::TrackingStatus::Limited), "Limited");
  EXPECT_EQ(ar::Name(ar::TrackingStatus::Tracking), "Tracking");
  EXPECT_EQ(ar::Name(ar::MotionTrackingDeviceType::MotionTracker), "MotionTracker");
  EXPECT_EQ(ar::Name(ar::MotionTrackingDeviceType::ARKit), "ARKit");
  EXPECT_EQ(ar::Name(ar::MotionTrackingDeviceType::ARCore), "ARCore");
  EXPECT_EQ(ar::Name(ar::SparseWorkingMode::Build), "Build");
  EXPECT_EQ(ar::Name(ar::SparseWorkingMode::Localize), "Localize");
  EXPECT_EQ(ar::Name(ar::LocalizationMode::UntilSuccess), "UntilSuccess");
  EXPECT_EQ(ar::Name(ar::LocalizationMode::KeepUpdate), "KeepUpdate");
  EXPECT_EQ(ar::Name(ar::CloudStatus::UnknownError), "UnknownError");
  EXPECT_EQ(ar::Name(ar::CloudStatus::FoundTarget), "FoundTarget");
  EXPECT_EQ(ar::Name(ar::CloudStatus::TargetNotFound), "TargetNotFound");
  EXPECT_EQ(ar::Name(ar::CloudStatus::ReachedAccessLimit), "ReachedAccessLimit");
  EXPECT_EQ(ar::Name(ar::CloudStatus::RequestIntervalTooLow), "RequestIntervalTooLow");
}

// Expects the decoder to give the same bytes as converting the unencoded image directly. The
// heights cover a single row, an even number of rows and an odd one, where a mistake in turning
// the rows over would differ.
TEST(PictureDecoding, GivesTheRgbRowsTopDownOfEitherFormat) {
  for (const assets::TextureFormat format : {assets::TextureFormat::RGB24, assets::TextureFormat::RGBA32}) {
    for (const int height : {1, 4, 5}) {
      // Three pixels of RGB make rows of 9 bytes, so rows padded to a multiple of four would not
      // match.
      assets::Image image(3, height, format);
      for (int y = 0; y < height; ++y) {
        // Red changes with the column and green with the row, so swapped or shifted pixels alter
        // the buffer. The alpha of 0.25 must leave no trace in the RGB result.
        for (int x = 0; x < 3; ++x) image.SetPixel(x, y, engine::Color(x / 3.0f, y / 5.0f, 0.5f, 0.25f));
      }
      const ar::Image decoded = ar::DecodePicture(assets::EncodePng(image));
      EXPECT_EQ(decoded.Buffer(), ar::FromEngineImage(image).Buffer()) << height;
    }
  }
}

TEST(PathToUrl, PrefixesLocalPathsForThePlatform) {
  using P = engine::RuntimePlatform;
  struct Case {
    const char* path;
    P platform;
    const char* url;
  };
  const Case cases[] = {
      {"/data/v.mp4", P::Android, "file:///data/v.mp4"},
      {"/var/v.mp4", P::IPhonePlayer, "file:///var/v.mp4"},
      {"/Users/v.mp4", P::OSXEditor, "file:///Users/v.mp4"},
      {"/home/v.mp4", P::LinuxPlayer, "file:///home/v.mp4"},
      {"/home/v.mp4", P::LinuxEditor, "file:///home/v.mp4"},
      {"C:/v.mp4", P::WindowsPlayer, "file:///C:/v.mp4"},
      {"C:\\v.mp4", P::WindowsEditor, "file:///C:\\v.mp4"},
      {"", P::Android, ""},
      {"https://example.invalid/v.mp4", P::Android, "https://example.invalid/v.mp4"},
      {"file:///x", P::WindowsPlayer, "file:///x"},
      {"content://media/1", P::Android, "content://media/1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ar::PathToUrl(c.path, c.platform), c.url) << c.path;
}

// Sets up a simulated device, a tagged main camera and a session for each test. The device is
// installed in the initialiser list, before the constructor body sets the tracking mode and
// creates the session.
class PackageTest : public armod::testing::EngineTest {
 protected:
  PackageTest() : sim(ar::sim::DeviceSimulator::Install(Engine())) {
    // These tests check what the package does with what is tracked; the device says what that is.
    ar::ArSystem::Of(Engine()).SetTrackingMode(ar::ImageTrackingMode::Oracle);
    auto& cameraObject = Engine().CreateObject("Camera");
    cameraObject.SetTag("MainCamera");
    camera = cameraObject.AddComponent<engine::Camera>();
    // The camera is handed over in the initialiser, so the session has it from the moment it is
    // added.
    session = Engine().CreateObject("Session").AddComponentWith<ar::ArSession>(
        [&](ar::ArSession& s) { s.camera = camera; });
  }
  // A reference to the device that Install returns; the fixture does not own it.
  ar::sim::DeviceSimulator& sim;
  // This and the session are plain pointers to components that belong to the objects created in
  // the constructor.
  engine::Camera* camera;
  ar::ArSession* session;
};

TEST_F(PackageTest, PopupShowsMessagesOneAfterAnotherForTheirTime) {
  auto& popup = ar::MessagePopup::Of(Engine());
  popup.EnqueueMessage("first", 3 / 64.0f);
  popup.EnqueueMessage("second", 1 / 64.0f);
  ASSERT_TRUE(popup.Current());
  EXPECT_EQ(popup.Current()->text, "first");
  EXPECT_EQ(popup.Waiting().size(), 1u);
  std::vector<std::string> shown;
  // Frame by frame: "first" is current after frames 1 and 2, "second" after frame 3, and nothing
  // from frame 4 on. The times are whole 64ths of a second, which a float holds exactly, so
  // rounding cannot move a change to another frame.
  for (int i = 0; i < 6; ++i) {
    StepFrames();
    shown.push_back(popup.Current() ? popup.Current()->text : "-");
  }
  EXPECT_THAT(shown, ElementsAre("first", "first", "second", "-", "-", "-"));
  ASSERT_EQ(popup.QueuedCount(), 2u);
  EXPECT_EQ(popup.Queued().back().text, "second");
}

// Tells three things apart: History holds what has reached the screen, Queued the latest 200
// messages handed in, and QueuedCount goes on counting past that limit.
TEST_F(PackageTest, PopupRecordsWhatIsQueuedBeforeItIsShown) {
  auto& popup = ar::MessagePopup::Of(Engine());
  for (int i = 0; i < 250; ++i) popup.EnqueueMessage("message " + std::to_string(i), 5);
  EXPECT_EQ(popup.History().size(), 1u) << "only the first is on screen";
  EXPECT_EQ(popup.QueuedCount(), 250u);
  ASSERT_EQ(popup.Queued().size(), 200u) << "the record keeps the latest";
  EXPECT_EQ(popup.Queued().front().text, "message 50");
  EXPECT_EQ(popup.Queued().back().text, "message 249");
  EXPECT_EQ(popup.Queued().back().seconds, 5);
}

// A target data file with this header and a 1x1 picture, its checksum made right.
std::vector<std::uint8_t> TargetFileWithHeader(const std::string& header) {
  // The layout is four letters, a version in four bytes, the header's length in four bytes, the
  // JSON header, the pixels, and a CRC-32 of all that came before.
  std::vector<std::uint8_t> out = {'A', 'R', 'T', 'D', 1, 0, 0, 0};
  // Written with the low byte first: a length of 300, which is 0x12C, becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(header.size() >> (8 * i)));
  out.insert(out.end(), header.begin(), header.end());
  // One RGB pixel, which fits a header of width 1 and height 1. Headers with another width are
  // expected to be refused for the width itself.
  out.insert(out.end(), {10, 20, 30});
  // Computed before its own four bytes are added, since it covers only what stands in front of it.
  // With a correct checksum, a bad header gets as far as the header checks.
  const auto crc = static_cast<std::uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size())));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return out;
}

// Takes the numbers as text, so that values such as 4294967297 or 1e300 reach the parser exactly
// as written instead of being rounded or cut short in C++ first.
std::string TargetHeader(const std::string& width, const std::string& scale) {
  return R"({"uniqueId":"u","name":"n","scale":)" + scale + R"(,"width":)" + width + R"(,"height":1})";
}

// Saves a target and reads it back, then feeds the decoder damaged variants and checks the message
// of each. The messages also show in which order the decoder tests things.
TEST_F(PackageTest, TargetDataFilesRoundTripAndCorruptOnesAreRefused) {
  ar::Image picture(4, 2);
  // A single bright byte in the last pixel, so a picture that came back blank or with its rows
  // turned over would differ.
  picture.Pixel(3, 1)[0] = 200;
  ar::Target target("0123abcd", "card", picture, 0.08f);
  const std::string path = (AppDataPath() / "card.etd").string();
  ASSERT_TRUE(target.Save(Engine().Files(), path));
  const auto bytes = Engine().Files().ReadAllBytes(path);
  auto loaded = ar::DecodeTargetFile(bytes);
  EXPECT_EQ(loaded->UniqueId(), "0123abcd");
  EXPECT_EQ(loaded->Name(), "card");
  EXPECT_FLOAT_EQ(loaded->Scale(), 0.08f);
  EXPECT_FLOAT_EQ(loaded->AspectRatio(), 2.0f);
  EXPECT_EQ(loaded->Picture().Buffer(), picture.Buffer());

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  auto flipped = bytes;
  // Byte 20 lies inside the header, which starts at byte 12. The checksum is no longer right, and
  // that must be reported rather than some error in the damaged header.
  flipped[20] ^= 0xFF;
  auto otherVersion = bytes;
  // Byte 4 is the low byte of the version. The checksum is left as it was, so the expected
  // "version 9" means that the version is looked at before the checksum.
  otherVersion[4] = 9;
  const auto withHeader = TargetFileWithHeader;
  const auto header = TargetHeader;
  // Shows that the builder's own files are accepted, so a refusal below comes from the value under
  // test. 0.5 is exact in binary and can be compared directly.
  ASSERT_EQ(ar::DecodeTargetFile(withHeader(header("1", "0.5")))->Scale(), 0.5f);
  // 4294967297 is 2^32 + 1 and would turn into a valid 1 if cut to 32 bits. 1e39 fits a double but
  // lies above the largest float, about 3.4e38, so the scale has to be checked as a float too.
  const Case cases[] = {
      {"empty", {}, "truncated"},
      {"a float width of 1e10", withHeader(header("1e10", "1")),
       "\"width\": expected an integer from 1 to 8192, got 10000000000.0"},
      {"a width that wraps to 1", withHeader(header("4294967297", "1")),
       "\"width\": expected an integer from 1 to 8192, got 4294967297"},
      {"a scale of 1e300", withHeader(header("1", "1e300")), "\"scale\": expected a positive finite number"},
      {"a scale of 1e39, infinite as a float", withHeader(header("1", "1e39")),
       "\"scale\": expected a positive"},
      {"a scale of 0", withHeader(header("1", "0")), "\"scale\": expected a positive finite number, got 0"},
      {"a header that is no object", withHeader("[1]"), "bad header"},
      {"truncated", {bytes.begin(), bytes.begin() + 30}, "checksum"},
      {"not ours", std::vector<std::uint8_t>(64, 'x'), "not a target data file"},
      {"a flipped byte", flipped, "checksum"},
      {"another version", otherVersion, "version 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Caught by hand so that the message can be compared. Reaching the line after the call counts
    // as a failure but lets the remaining cases run.
    try {
      ar::DecodeTargetFile(c.bytes);
      ADD_FAILURE() << "expected an error";
    } catch (const ar::TargetFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  // The same limit holds when writing: a scale that the decoder would refuse must not get into a
  // file.
  ar::Target infinite("u", "n", picture, std::numeric_limits<float>::infinity());
  EXPECT_THAT([&] { ar::EncodeTargetFile(infinite); },
              ::testing::ThrowsMessage<ar::TargetFileError>(
                  ::testing::HasSubstr("\"scale\": expected a positive finite number, got inf")))
      << "it would be written as null";
  // Comes after the round trip, because a disposed target can no longer be saved.
  target.Dispose();
  EXPECT_FALSE(target.Save(Engine().Files(), path)) << "a disposed target writes nothing";
  EXPECT_FALSE(target.Save(Engine().Files(), (AppDataPath() / "missing" / "x.etd").string()));
}

// Takes the whole way from a saved file to a tracked target. The simulator shows "saved", the name
// stored in the file, as the object itself is only called "t".
TEST_F(PackageTest, TargetDataFileSourceLoadsTheSavedTarget) {
  ar::Image picture(8, 8);
  ar::Target("feed", "saved", picture, 0.05f).Save(Engine().Files(), (AppDataPath() / "saved.etd").string());
  auto* tracker = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
  auto* target = Engine().CreateObject("t").AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::TargetDataFile;
    t.targetDataFileSource.path = (AppDataPath() / "saved.etd").string();
    t.tracker = tracker;
  });
  sim.Show("saved");
  // The first frame starts the target and its load, the second takes the loaded file and tracks
  // it.
  StepFrames(2);
  ASSERT_NE(target->Target(), nullptr);
  EXPECT_EQ(target->Target()->UniqueId(), "feed");
  EXPECT_TRUE(target->IsTracked());
}

// Reading the text as a double and then narrowing it to a float rounds twice, which for some
// numbers ends one step away from the nearest float. Comparing the bits shows even that
// difference.
TEST(TargetDataFile, TheScaleIsRoundedOnceFromItsText) {
  for (const armod::testing::JsonNumberCase& c : armod::testing::kJsonNumberCases) {
    SCOPED_TRACE(c.text);
    const auto scale = ar::DecodeTargetFile(TargetFileWithHeader(TargetHeader("1", c.text)))->Scale();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(scale), c.bits);
  }
}

TEST_F(PackageTest, MotionTrackingDeviceAppearsAfterItsDelayAndHitsPlanesAtTheirHeight) {
  sim.SetMotionDevice(ar::MotionTrackingDeviceType::ARCore, 2);
  sim.AddHorizontalPlane(-1.5f);
  sim.SetCameraPose(
      {{0, 0, 0}, glm::angleAxis(glm::radians(45.0f), engine::Vector3(1, 0, 0))});  // looks down 45
  auto* motion = session->Owner().AddComponent<ar::MotionTrackingCamera>();
  int created = 0;
  const auto deviceCreatedConnection = motion->DeviceCreated.Connect([&] { ++created; });
  // With a delay of 2 the device is still missing after two frames. The plane is already there, so
  // the empty hit test below is due to the missing device alone.
  StepFrames(2);
  EXPECT_FALSE(motion->Device());
  EXPECT_TRUE(motion->HitTestAgainstHorizontalPlane({0.5f, 0.5f}).empty());
  StepFrames(2);
  ASSERT_TRUE(motion->Device());
  EXPECT_EQ(motion->Device()->type, ar::MotionTrackingDeviceType::ARCore);
  EXPECT_EQ(created, 1);
  // The middle of the view looks 45 degrees down, so the ray meets the plane 1.5 below the camera
  // at a point 1.5 ahead of it.
  const auto hits = motion->HitTestAgainstHorizontalPlane({0.5f, 0.5f});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].x, 0, 1e-4f);
  EXPECT_NEAR(hits[0].y, -1.5f, 1e-4f);
  EXPECT_NEAR(hits[0].z, 1.5f, 1e-4f) << "45 degrees down from 1.5 above the plane";
  EXPECT_TRUE(motion->HitTestAgainstHorizontalPlane({0.5f, 1.0f}).size() <= 1);
}

TEST_F(PackageTest, AnUnsupportedMotionDeviceIsNeverCreated) {
  sim.SetMotionDeviceUnsupported();
  sim.AddHorizontalPlane(-1.5f);
  auto* motion = session->Owner().AddComponent<ar::MotionTrackingCamera>();
  // Waits well past the delay that a supported device was given, so a device that was merely late
  // would have appeared.
  StepFrames(30);
  EXPECT_FALSE(motion->Device());
  EXPECT_TRUE(motion->HitTestAgainstHorizontalPlane({0.5f, 0.2f}).empty());
}

// The camera looks straight down at a plane one unit below it, so the centre of the screen, the
// principal point and the point right under the camera all coincide.
TEST_F(PackageTest, ScreenCentreMapsToThePrincipalPointAndTheSurfaceTrackerFollowsIt) {
  sim.AddHorizontalPlane(-1);
  sim.SetCameraPose(
      {{0, 0, 0}, glm::angleAxis(glm::radians(90.0f), engine::Vector3(1, 0, 0))});  // looks down
  auto& model = Engine().CreateObject("model");
  auto* surface = session->Owner().AddComponentWith<ar::SurfaceTracker>(
      [&](ar::SurfaceTracker& s) { s.target = &model; });
  // Called before a frame has run. Without a tracking object the call must leave the model where
  // it is instead of moving it to a made-up place.
  surface->AlignTargetToCameraImagePoint({320, 240});
  EXPECT_EQ(model.GetTransform().Position(), engine::Vector3(0, 0, 0)) << "no tracking object yet";
  StepFrames(2);
  ASSERT_TRUE(session->FrameCameraParameters());
  // The camera picture is 640 by 480, so the screen centre (0.5, 0.5) becomes (320, 240).
  const engine::Vector2 image = ar::ScreenToImage({0.5f, 0.5f}, *session->FrameCameraParameters(), *camera);
  EXPECT_NEAR(image.x, 320, 1e-3f);
  EXPECT_NEAR(image.y, 240, 1e-3f);
  ASSERT_TRUE(surface->HasTrackingObject());
  // The same call as before the frames, now with a tracking object: the model drops onto the plane
  // at y = -1.
  surface->AlignTargetToCameraImagePoint(image);
  EXPECT_NEAR(model.GetTransform().Position().y, -1, 1e-4f);
  EXPECT_NEAR(model.GetTransform().Position().x, 0, 1e-4f);
}

// Follows a picture from the simulated camera to the renderer's texture and on to the colouring of
// a model that sits under a tracked target.
TEST_F(PackageTest, RendererAnnouncesEachPictureAndColouringPaintsTheTrackedPicture) {
  auto* renderer = Engine().CreateObject("RenderCamera").AddComponent<ar::CameraImageRenderer>();
  std::vector<engine::Vector2> sizes;
  const auto frameUpdateConnection =
      renderer->FrameUpdate.Connect([&](engine::Ref<assets::Material> material, engine::Vector2 size) {
        // The announced material must already carry the renderer's texture, since a handler may
        // use it right away.
        EXPECT_EQ(material->mainTexture.Get(), renderer->Texture());
        sizes.push_back(size);
      });
  auto* tracker = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
  ar::Image picture(64, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) picture.Pixel(x, y)[1] = 250;  // green all over
  }
  // Handed over ready made, so this target needs neither a file nor a decode.
  auto given = std::make_shared<ar::Target>("id", "green", picture, 0.1f);
  auto& targetObject = Engine().CreateObject("target");
  targetObject.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::Target;
    t.givenTarget = given;
    t.tracker = tracker;
  });
  // A child of the target's object, so the model moves with the tracked picture and is shown and
  // hidden with it.
  auto& model = Engine().CreateObject("model", &targetObject.GetTransform());
  auto* mesh = model.AddComponent<graphics::MeshRenderer>();
  auto* coloring = model.AddComponentWith<ar::PictureColoring>(
      [&](ar::PictureColoring& c) { c.cameraImageRenderer = renderer; });
  sim.Show("green");
  StepFrames(3);
  // One announcement for each of the three frames.
  EXPECT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes.back(), engine::Vector2(640, 480));
  ASSERT_GT(coloring->PaintCount(), 0);
  ASSERT_NE(coloring->Texture(), nullptr);
  EXPECT_EQ(mesh->material->mainTexture.Get(), coloring->Texture());
  const engine::Color middle =
      coloring->Texture()->GetPixel(coloring->Texture()->Width() / 2, coloring->Texture()->Height() / 2);
  // The texture's middle shows the green of the tracked picture, 250 of 255. Red near 0 rules out
  // the grey background.
  EXPECT_NEAR(middle.g, 250 / 255.0f, 1e-3f);
  EXPECT_NEAR(middle.r, 0, 1e-3f);
}

// Compares three counters before and after: pictures taken, texture uploads and paints. They stand
// still while the camera picture stays the same and go up by one for each new one, although the
// renderer announces a picture on every frame.
TEST_F(PackageTest, AStillCameraPictureIsNotTakenAgainAndColouringPaintsOnlyANewOne) {
  auto* renderer = Engine().CreateObject("RenderCamera").AddComponent<ar::CameraImageRenderer>();
  int announced = 0;
  const auto connection =
      renderer->FrameUpdate.Connect([&](engine::Ref<assets::Material>, engine::Vector2) { ++announced; });
  auto* tracker = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
  ar::Image picture(64, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) picture.Pixel(x, y)[1] = 250;
  }
  auto& targetObject = Engine().CreateObject("target");
  targetObject.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::Target;
    t.givenTarget = std::make_shared<ar::Target>("id", "green", picture, 0.1f);
    t.tracker = tracker;
  });
  auto& model = Engine().CreateObject("model", &targetObject.GetTransform());
  model.AddComponent<graphics::MeshRenderer>();
  auto* coloring = model.AddComponentWith<ar::PictureColoring>(
      [&](ar::PictureColoring& c) { c.cameraImageRenderer = renderer; });
  sim.Show("green");
  StepFrames(3);
  ASSERT_GT(coloring->PaintCount(), 0);
  // Read once tracking has settled, so later changes come only from what the test does to the
  // background.
  const std::int64_t serial = renderer->PictureSerial();
  const int paints = coloring->PaintCount();
  const int uploads = renderer->Texture()->ApplyCount();
  announced = 0;
  StepFrames(2);
  EXPECT_EQ(announced, 2) << "every frame's picture is announced, new or not";
  EXPECT_EQ(renderer->PictureSerial(), serial);
  EXPECT_EQ(renderer->Texture()->ApplyCount(), uploads);
  EXPECT_EQ(coloring->PaintCount(), paints);
  // A darker room is a new picture: taken, uploaded and painted again.
  sim.SetBackground(30);
  StepFrames();
  EXPECT_EQ(renderer->PictureSerial(), serial + 1);
  EXPECT_EQ(renderer->Texture()->ApplyCount(), uploads + 1);
  EXPECT_EQ(coloring->PaintCount(), paints + 1);
  const std::uint8_t* corner = renderer->Picture().Pixel(0, 0);
  EXPECT_EQ(corner[0], 30);

  // A part added to the model, and one taken away, count from the next paint on.
  auto& part = Engine().CreateObject("part", &model.GetTransform());
  auto* partMesh = part.AddComponent<graphics::MeshRenderer>();
  // A new background forces a new paint, and it is with that paint that the added part gets the
  // model's material.
  sim.SetBackground(60);
  StepFrames();
  EXPECT_EQ(partMesh->material.Get(), model.GetComponent<graphics::MeshRenderer>()->material.Get());
  EXPECT_NE(partMesh->material.Get(), nullptr);
  Engine().Destroy(part);
  // The background is unchanged on this frame, so the removal alone brings no paint.
  StepFrames();
  sim.SetBackground(90);
  StepFrames();
  // Three new camera pictures since the count was taken, with backgrounds 30, 60 and 90, make
  // three paints.
  EXPECT_EQ(coloring->PaintCount(), paints + 3);
}

// Paints each placement once as a whole and then again in bands of several heights, and expects
// identical bytes. This is what allows the rows of one texture to be shared out among workers.
TEST(PictureColoringTexels, AnyBandsOfRowsGiveTheTexelsOfTheWholePaintAndNothingBeyondIt) {
  // Every camera pixel a colour of its own, so a texel tells which pixel it copied.
  const int cameraWidth = 160;
  const int cameraHeight = 120;
  std::vector<std::uint8_t> camera(static_cast<std::size_t>(cameraWidth) * cameraHeight * 3);
  for (std::size_t i = 0; i < camera.size() / 3; ++i) {
    // The pixel's index is split over two channels: pixel 300 gets red 44 and green 1, as 300 =
    // 256 + 44. The 19200 pixels fit into 16 bits, so no two look alike.
    camera[3 * i] = static_cast<std::uint8_t>(i);
    camera[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
    // The same in each camera pixel, which marks a texel as copied from the camera rather than
    // left black.
    camera[3 * i + 2] = 200;
  }
  const engine::Quaternion facing = glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
  // Straight ahead and magnified (rows repeat), turned, and off the edge (partly black).
  const engine::Matrix4 placements[] = {
      engine::TrsMatrix({0, 0, 0.5f}, facing, engine::Vector3(0.05f)),
      engine::TrsMatrix({0.02f, 0.01f, 0.4f},
                        glm::angleAxis(0.6f, glm::normalize(engine::Vector3(1, 2, 0))) * facing,
                        engine::Vector3(0.2f)),
      engine::TrsMatrix({0.2f, -0.1f, 0.5f}, facing, engine::Vector3(0.3f)),
  };
  for (const engine::Matrix4& placement : placements) {
    ar::ColoringPaint paint;
    paint.pictureToCamera = placement;
    paint.aspect = 1.5f;
    paint.focalLength = {140, 140};
    paint.principalPoint = {80, 60};
    paint.cameraPixels = camera.data();
    paint.cameraWidth = cameraWidth;
    paint.cameraHeight = cameraHeight;
    paint.width = 61;
    paint.height = 40;
    // 61 * 40 * 3 = 7320 bytes, without any padding between rows.
    const std::size_t bytes = static_cast<std::size_t>(paint.width) * paint.height * 3;
    // A guard past the end shows any write beyond the texture.
    std::vector<std::uint8_t> whole(bytes + 4, 0xAB);
    paint.texels = whole.data();
    ar::PaintTexels(paint);
    EXPECT_EQ(whole[bytes], 0xAB);
    EXPECT_NE(std::count(whole.begin(), whole.end() - 4, 200), 0) << "some texels show the camera picture";
    // The texture has 40 rows, so bands of 3 and 7 end with a request for rows up to 42, and a
    // band of 64 asks for far more than there are. The painter has to stop at the last row.
    for (const int band : {1, 3, 7, 64}) {
      std::vector<std::uint8_t> banded(bytes + 4, 0xAB);
      paint.texels = banded.data();
      for (int row = 0; row < paint.height; row += band) ar::PaintTexels(paint, row, row + band);
      // The comparison includes the four guard bytes, so a band that wrote past the texture fails
      // here as well.
      EXPECT_EQ(banded, whole) << band << " rows a band";
    }
  }
}

// Paints six pictures on the main thread alone and keeps the texels as the reference, then repeats
// the paint with one and with four helpers. Sharing out the work must change neither a texel nor
// the number of paints.
TEST_F(PackageTest, ColouringsPaintedTogetherOnWorkersGetTheTexelsOfPaintsOnTheMainThreadAlone) {
  auto* renderer = Engine().CreateObject("RenderCamera").AddComponent<ar::CameraImageRenderer>();
  auto* tracker = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
  const engine::Quaternion facing = glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
  std::vector<ar::PictureColoring*> colorings;
  std::vector<graphics::MeshRenderer*> meshes;
  // Six pictures of their own colours and stripes, side by side, turned a little each, the last at the
  // top edge of the camera picture, so its texture is partly black.
  for (int n = 0; n < 6; ++n) {
    // The widths run from 48 to 88, so the six pictures also differ in shape.
    ar::Image picture(48 + 8 * n, 32);
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        std::uint8_t* p = picture.Pixel(x, y);
        // Wraps past 255 for the widest picture: 40 * 5 + 87 = 287 is stored as 31. That does no
        // harm, as the value only has to vary.
        p[0] = static_cast<std::uint8_t>(40 * n + x);
        // Cells of four by four pixels that alternate between 220 and 30.
        p[1] = static_cast<std::uint8_t>((x / 4 + y / 4) % 2 ? 220 : 30);
        p[2] = static_cast<std::uint8_t>(7 * y);
      }
    }
    const std::string name = "picture" + std::to_string(n);
    auto& targetObject = Engine().CreateObject("target" + std::to_string(n));
    targetObject.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
      t.sourceKind = ar::TargetSourceKind::Target;
      t.givenTarget = std::make_shared<ar::Target>("id" + std::to_string(n), name, picture, 0.1f);
      t.tracker = tracker;
    });
    auto& model = Engine().CreateObject("model", &targetObject.GetTransform());
    meshes.push_back(model.AddComponent<graphics::MeshRenderer>());
    colorings.push_back(model.AddComponentWith<ar::PictureColoring>(
        [&](ar::PictureColoring& c) { c.cameraImageRenderer = renderer; }));
    // The first five pictures stand on a grid of three columns and two rows: picture 4 gets x = (1
    // - 1) * 0.12 = 0 and y = (1 - 0.5) * 0.1 = 0.05. Picture 5 leaves the grid for y = 0.27,
    // where part of it is out of view.
    const float x = n == 5 ? 0.0f : (static_cast<float>(n % 3) - 1) * 0.12f;
    const float y = n == 5 ? 0.27f : (static_cast<float>(n / 3) - 0.5f) * 0.1f;
    const engine::Quaternion turned =
        glm::angleAxis(glm::radians(7.0f * n), engine::Vector3(0, 1, 0)) * facing;
    sim.PlacePicture(name, {{x, y, 0.5f}, turned});
  }
  auto& paints = ar::ColoringPaints::Of(Engine());
  // Copies the pixels out, because the textures are painted again later and the reference must not
  // change with them.
  const auto texels = [&] {
    std::vector<std::vector<std::uint8_t>> all;
    for (ar::PictureColoring* c : colorings) {
      const auto bytes = c->Texture()->RawPixels();
      all.emplace_back(bytes.begin(), bytes.end());
    }
    return all;
  };
  const auto paintCounts = [&] {
    std::vector<int> counts;
    for (ar::PictureColoring* c : colorings) counts.push_back(c->PaintCount());
    return counts;
  };
  // No helpers: the main thread does all the painting for the reference run.
  paints.SetHelpers(0);
  sim.SetBackground(30);
  StepFrames(2);
  for (std::size_t i = 0; i < colorings.size(); ++i)
    ASSERT_NE(colorings[i]->Texture(), nullptr) << "every picture is tracked: " << i;
  const auto alone = texels();
  const auto countsAlone = paintCounts();
  const auto half = alone.back();
  EXPECT_NE(std::count(half.begin(), half.end(), 0), 0) << "the picture half out of view is partly black";
  EXPECT_NE(alone[0], alone[1]);

  for (const std::size_t helpers : {1u, 4u}) {
    paints.SetHelpers(helpers);
    // Going to 60 and back to 30 gives two new camera pictures. The last one equals that of the
    // reference run, so the texels can be compared byte by byte.
    sim.SetBackground(60);
    StepFrames();
    sim.SetBackground(30);
    StepFrames();
    EXPECT_EQ(texels(), alone) << helpers << " helpers";
    std::vector<int> counts = paintCounts();
    // Each round adds two paints and the counts are never reset: 2 beyond the reference after the
    // first round, 4 after the second.
    for (int& c : counts) c -= helpers == 1u ? 2 : 4;
    EXPECT_EQ(counts, countsAlone) << "each picture was painted for both new camera pictures";
    for (std::size_t i = 0; i < colorings.size(); ++i)
      EXPECT_EQ(meshes[i]->material->mainTexture.Get(), colorings[i]->Texture());
  }
}

// The camera picture's buffers are made when the device is installed: the first renderer takes the copy and
// texture made at the camera's size, once; a camera of another size gets new ones, and the picture arrives
// whole either way.
TEST_F(PackageTest, TheBuffersMadeWithTheDeviceAreTakenOnceAndOnlyAtTheirSize) {
  auto& system = ar::ArSystem::Of(Engine());
  // Takes the prepared buffers in place of a renderer. The second request further down, for the
  // same size, must come back without a texture.
  ar::ArSystem::RendererBuffers made = system.TakeRendererBuffers(640, 480);
  ASSERT_NE(made.texture, nullptr);
  EXPECT_EQ(made.texture->Width(), 640);
  EXPECT_EQ(made.texture->Format(), assets::TextureFormat::RGB24);
  EXPECT_EQ(made.picture.Width(), 640);
  EXPECT_EQ(system.TakeRendererBuffers(640, 480).texture, nullptr);

  auto* renderer = Engine().CreateObject("RenderCamera").AddComponent<ar::CameraImageRenderer>();
  // Set before the first frame, so the renderer never sees a picture of the old size.
  sim.SetImageSize(320, 240);
  sim.SetBackground(40);
  StepFrames(2);
  ASSERT_NE(renderer->Texture(), nullptr);
  EXPECT_EQ(renderer->Texture()->Width(), 320);
  EXPECT_EQ(renderer->Texture()->Height(), 240);
  EXPECT_EQ(renderer->Material().mainTexture.Get(), renderer->Texture());
  ASSERT_EQ(renderer->Picture().Height(), 240);
  EXPECT_EQ(renderer->Picture().Pixel(0, 0)[0], 40);
  // The background differs between the top row, 40, and the bottom row, 71, so the two ends of the
  // picture can be told apart.
  EXPECT_EQ(renderer->Picture().Pixel(0, 239)[0], 71);
  // The first byte of the texture is therefore the red of the picture's last row.
  EXPECT_EQ(renderer->Texture()->RawPixels()[0], 71) << "the texture's rows run bottom-up";
}

// Adds nothing to Script. It is there because ReadShippedFile takes a script as its first
// argument.
class Reader : public engine::Script {};

TEST_F(PackageTest, ShippedFileReaderCallsBackWithTheBytesOrLogsTheError) {
  Engine().Files().WriteAllText((ShippedDataPath() / "video.txt").string(), "bytes");
  auto* reader = Engine().CreateObject("reader").AddComponent<Reader>();
  std::vector<std::string> got;
  ar::ReadShippedFile(*reader, "video.txt",
                      [&](std::vector<std::uint8_t> b) { got.emplace_back(b.begin(), b.end()); });
  // This handler must not run. If it did, its "missing" would turn up in `got` next to the bytes
  // of the first file.
  ar::ReadShippedFile(*reader, "missing.mp4",
                      [&](std::vector<std::uint8_t>) { got.emplace_back("missing"); });
  // Waits for the tasks to end rather than for the first result, so a wrong late call from the
  // failing read would be seen too.
  ASSERT_TRUE(StepUntil([&] { return Engine().Tasks().LiveCount() == 0; }, "both reads"));
  EXPECT_THAT(got, ElementsAre("bytes"));
  bool logged = false;
  // Looks for the file's name in any error line, leaving the rest of the wording and the number of
  // lines open.
  for (const auto& line : LoggedTexts(engine::LogLevel::Error))
    logged |= line.find("missing.mp4") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace

namespace {

class PictureCacheTest : public armod::testing::EngineTest {
 protected:
  // A small picture with one marked byte. The tests choose the size, so a replaced file differs
  // from the one before it.
  std::vector<std::uint8_t> Png(int width, int height) {
    assets::Image image(width, height, assets::TextureFormat::RGB24);
    image.PixelAt(0, 0)[0] = 77;
    return assets::EncodePng(image);
  }
};

// Goes through the outcomes of Take: nothing for a path that was not fetched, was already taken,
// has changed since or does not exist, a picture for a good fetch, and an exception for a file
// that cannot be decoded.
TEST_F(PictureCacheTest, APrefetchedPictureIsTheSameAsOneDecodedOnTheSpotAndAReplacedFileIsDecodedAnew) {
  const std::string path = (AppDataPath() / "p.png").string();
  Engine().Files().WriteAllBytes(path, Png(8, 4));
  auto& cache = ar::PictureCache::Of(Engine());
  EXPECT_FALSE(cache.Take(path)) << "nothing was fetched";
  cache.Prefetch(path);
  // No frame is stepped and nothing is drained in between, so Take has to deliver the picture even
  // if it is asked right after the prefetch.
  const auto fetched = cache.Take(path);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->Buffer(), ar::DecodePicture(Engine().Files().ReadAllBytes(path)).Buffer());
  EXPECT_FALSE(cache.Take(path)) << "a fetched picture is handed over once";

  cache.Prefetch(path);
  // The decode may or may not have run by now. The old picture must be refused in either case, and
  // the caller is left to decode the new file.
  Engine().Files().WriteAllBytes(path, Png(16, 4));
  EXPECT_FALSE(cache.Take(path)) << "the file changed after the prefetch";

  cache.Prefetch((AppDataPath() / "missing.png").string());
  EXPECT_FALSE(cache.Take((AppDataPath() / "missing.png").string()));
  const std::string broken = (AppDataPath() / "broken.png").string();
  Engine().Files().WriteAllBytes(broken, std::vector<std::uint8_t>{1, 2, 3});
  cache.Prefetch(broken);
  // The decoding error comes out of Take, on the thread that asks for the picture, and not out of
  // Prefetch.
  EXPECT_THAT([&] { cache.Take(broken); },
              ::testing::ThrowsMessage<assets::ImageError>(::testing::HasSubstr("neither a PNG nor a JPEG")));
}

// The gate stays shut through the first half of the test, and only this thread can open it. A
// cache that waited for the queued decode in Forget or Take would therefore hang here.
TEST_F(PictureCacheTest, ForgettingADecodeThatHasNotRunNeverWaitsForIt) {
  const std::string path = (AppDataPath() / "p.png").string();
  Engine().Files().WriteAllBytes(path, Png(8, 4));
  // Every worker busy until the test lets them go, so the decode stays queued behind them.
  armod::testing::WorkerPoolGate gate(Engine());
  auto& cache = ar::PictureCache::Of(Engine());
  cache.Prefetch(path);
  cache.Forget(path);  // returns at once: the main thread never waits for a decode it gave up
  EXPECT_FALSE(cache.Take(path));
  // Asks for the same path again while the forgotten decode is still queued. Giving up the first
  // request must not cancel the second.
  cache.Prefetch(path);
  gate.Open();
  // Lets the second decode finish before its result is taken.
  ASSERT_TRUE(Engine().WaitIdle()) << "the drain waits for the workers";
  EXPECT_TRUE(cache.Take(path)) << "a later prefetch of the same picture decodes";
}

}  // namespace
