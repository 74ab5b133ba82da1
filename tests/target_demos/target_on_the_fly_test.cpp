// Targets from photos, as a user sees them: a press photographs a region of the screen into the photo
// folder and tracks it with a cube; the folder's pictures are targets again on the next start; clear-all
// removes them. The clock is frozen and a known frame is on the screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/ar/ar_system.h"
#include "platform/ar/image_target.h"
#include "platform/ar/message_popup.h"
#include "platform/assets/image_codec.h"
#include "platform/graphics/graphics.h"
#include "target_demos/target_demo_scenes.h"
#include "target_demos/target_on_the_fly_sample.h"
#include "tests/tracking_demos/demo_fixture.h"

namespace {

namespace fs = std::filesystem;
using ImageTracking_TargetOnTheFly::TargetOnTheFlySample;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// Drives the photo target sample through its scene and compares three views of the result: the
// files on disk, the sample's own target dictionary and the objects in the scene. Each test
// prepares the photo folder first if it needs to, then loads the scene with a known frame, presses
// or calls the sample, and steps frames before looking. The frozen clock lets a test predict photo
// names, and the frame's colours tell which part of the screen a photo shows.
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

// A smooth picture, so that JPEG keeps every pixel close: red across, green up, blue fixed.
std::uint8_t Red(int x) {
  return static_cast<std::uint8_t>(x * 255 / (kWidth - 1));
}
std::uint8_t Green(int y) {
  return static_cast<std::uint8_t>(y * 255 / (kHeight - 1));
}

class TargetOnTheFlyTest : public tracking_demos::testing::DemoTest {
 protected:
  // The clock is set before any scene loads, so PhotoName and the sample read the same instant,
  // however long the test takes.
  TargetOnTheFlyTest() { Engine().Clock().Set(armod::testing::LocalTime(2026, 12, 24, 12, 30, 15)); }

  // The photo name of the frozen clock, with the suffix before ".jpg".
  std::string PhotoName(const std::string& suffix = "") {
    // The suffix goes between the tick count and the extension, so "_2" gives "photo", the ticks,
    // then "_2.jpg".
    return "photo" + std::to_string(engine::LocalClock::LocalTicks(Engine().Clock().Now())) + suffix + ".jpg";
  }

  void LoadWithFrame() {
    Load(target_demos::kTargetOnTheFlyScene);
    assets::Image frame(kWidth, kHeight, assets::TextureFormat::RGB24);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* p = frame.PixelAt(x, y);
        p[0] = Red(x);
        p[1] = Green(y);
        p[2] = 100;
      }
    }
    Engine().Service<graphics::Graphics>().SetScreenContents(frame);
  }

  // Shared by the desktop and the phone test, which differ only in the platform and folder set up
  // beforehand. Its ASSERT checks return from this function alone, so a caller should do nothing
  // after it that relies on its success.
  void CheckOnePhoto();
  TargetOnTheFlySample& Sample() { return Controller<TargetOnTheFlySample>(); }
  // Where the photos are, as the host's file system sees them.
  fs::path Folder() const { return folder_.empty() ? AppDataPath() / "TargetOnTheFly" : folder_; }
  // Call it before anything uses Folder(), which otherwise answers with the default place under
  // the app data.
  void SetFolder(fs::path folder) { folder_ = std::move(folder); }

  std::set<std::string> FilesInFolder() const {
    std::set<std::string> names;
    // A missing folder, or a plain file in its place, counts as empty; directory_iterator would
    // throw on either.
    if (!fs::is_directory(Folder())) return names;
    // Takes the names of subfolders too, but does not look inside them. That is how a folder named
    // like a picture shows up among the names kept.
    for (const auto& entry : fs::directory_iterator(Folder())) names.insert(entry.path().filename().string());
    return names;
  }
  std::vector<std::string> TargetNames() {
    std::vector<std::string> names;
    for (const auto& [name, target] : Sample().imageTargetDic) {
      // Entries without a target behind them are left out, so the names are those of targets that
      // still exist.
      if (target) names.push_back(name);
    }
    return names;
  }
  // The image targets in the scene, shown or not.
  std::vector<ar::ImageTarget*> TargetObjects() { return Engine().FindObjectsOfType<ar::ImageTarget>(true); }
  std::vector<std::string> Popups() {
    std::vector<std::string> texts;
    for (const auto& m : ar::MessagePopup::Of(Engine()).Queued()) texts.push_back(m.text);
    return texts;
  }

 private:
  // Empty means the default folder under the app data.
  fs::path folder_;
};

// A photo from a very thin screen cannot be recognised: the log says so in words, not in the vision
// library's own assertion text.
TEST_F(TargetOnTheFlyTest, APhotoTooSmallToRecogniseSaysSo) {
  Engine().GetScreen().SetSize(4000, 16);
  Engine().GetScreen().Apply();
  Sim();
  ar::ArSystem::Of(Engine()).SetTrackingMode(ar::ImageTrackingMode::Vision);
  Load(target_demos::kTargetOnTheFlyScene);
  Engine().Service<graphics::Graphics>().SetScreenContents(
      assets::Image(4000, 16, assets::TextureFormat::RGB24));
  ClearLog();
  Sample().StartCreateTarget();
  StepFrames(60);
  EXPECT_FALSE(LinesWith("the photo is too small to recognise (2000 x 8)").empty());
  EXPECT_TRUE(LinesWith("OpenCV").empty());
}

// A photo is a W/2 by H/2 JPEG of the region from (W/5, H/5), named from the clock, tracked with a cube,
// and told in a popup.
void TargetOnTheFlyTest::CheckOnePhoto() {
  {
    LoadWithFrame();
    ASSERT_TRUE(fs::is_directory(Folder())) << "the folder is made at the start";
    EXPECT_TRUE(TargetNames().empty());
    Press("StartCreateTarget");
    StepFrames();
    const std::string name = PhotoName();
    ASSERT_EQ(FilesInFolder(), std::set<std::string>{name});

    std::ifstream in(Folder() / name, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const assets::Image photo = assets::DecodeImage(bytes);
    ASSERT_EQ(photo.width, kWidth / 2);
    ASSERT_EQ(photo.height, kHeight / 2);
    // The photo starts at (W/5, H/5) of the screen; its last column is cut where the image ends.
    for (auto [x, y] : {std::pair{0, 0},
                        {kWidth / 2 - 1, 0},
                        {0, kHeight / 2 - 1},
                        {kWidth / 4, kHeight / 3},
                        {kWidth / 2 - 1, kHeight / 2 - 1}}) {
      SCOPED_TRACE(::testing::Message() << "photo pixel " << x << "," << y);
      const std::uint8_t* p = photo.PixelAt(x, y);
      EXPECT_NEAR(p[0], Red(kWidth / 5 + x), 6);
      EXPECT_NEAR(p[1], Green(kHeight / 5 + y), 6);
      EXPECT_NEAR(p[2], 100, 6);
    }

    const std::string directory = Sample().directory;
    EXPECT_EQ(directory, Engine().AppDataFolder() + "/TargetOnTheFly");
    ASSERT_THAT(TargetNames(), ElementsAre(name));
    const ar::ImageTarget* target = Sample().imageTargetDic[name].Get();
    ASSERT_NE(target, nullptr);
    const engine::SceneObject* object = &target->Owner();
    EXPECT_EQ(object->Name(), name);
    EXPECT_EQ(object->GetTransform().Parent(), nullptr) << "a root object";
    EXPECT_EQ(target->imageFileSource.path, directory + "/" + name);
    EXPECT_EQ(target->imageFileSource.pathType, ar::PathType::Absolute);
    EXPECT_EQ(target->imageFileSource.name, name);
    EXPECT_EQ(target->imageFileSource.scale, ar::ImageTarget::kDefaultScale);
    EXPECT_EQ(target->tracker.Get(), Sample().Filter.Get());
    StepFrames();
    ASSERT_NE(target->Target(), nullptr) << "the photo loads as a target";
    EXPECT_NE(object->GetTransform().Find("Cube(Clone)"), nullptr);
    const auto& queued = ar::MessagePopup::Of(Engine()).Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text, "Image saved to: " + directory + "\nImage target generated: " + name);
    EXPECT_EQ(queued[0].seconds, 3);
  }
}

TEST_F(TargetOnTheFlyTest, APhotoIsAHalfScreenJpegOfTheRegionNamedFromTheClockWithATargetACubeAndAPopup) {
  CheckOnePhoto();
}

TEST_F(TargetOnTheFlyTest, OnASimulatedPhoneThePhotoIsInsideTheDeviceRoot) {
  SimulatePhone(engine::RuntimePlatform::Android);
  // The app's absolute path is repeated here below the device root, without its leading slash. It
  // must be set before the check, whose first look at the disk goes through Folder().
  SetFolder(DeviceRoot() / "storage/emulated/0/Android/data/com.mivo.tandril/files/TargetOnTheFly");
  CheckOnePhoto();
}

TEST_F(TargetOnTheFlyTest, APhotoNeverTakesANameOnDiskATargetsOrOneTakenBefore) {
  LoadWithFrame();
  // On disk before the press.
  std::ofstream(Folder() / PhotoName()) << "someone else's";
  Sample().StartCreateTarget();
  StepFrames();
  // Two presses in one clock tick.
  Sample().StartCreateTarget();
  Sample().StartCreateTarget();
  StepFrames();
  // A target's name whose file is gone, and a name taken before in this run that is gone too (the photos
  // are written on the background worker, and their targets made the frame after).
  Drain();
  fs::remove(Folder() / PhotoName("_2"));
  fs::remove(Folder() / PhotoName("_3"));
  Sample().StartCreateTarget();
  StepFrames(2);
  EXPECT_THAT(TargetNames(), UnorderedElementsAreArray(
                                 {PhotoName("_2"), PhotoName("_3"), PhotoName("_4"), PhotoName("_5")}));
  std::ifstream in(Folder() / PhotoName());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's") << "never overwritten";
  Press("ClearAllTarget");
  StepFrames();
  EXPECT_TRUE(TargetNames().empty());
  EXPECT_TRUE(TargetObjects().empty());
  EXPECT_TRUE(FilesInFolder().empty()) << "the other photo is a .jpg of the folder too";
}

TEST_F(TargetOnTheFlyTest, OnTheNextStartThePicturesAreTargetsAgainAndClearAllDeletesOnlyThem) {
  fs::create_directories(AppDataPath() / "TargetOnTheFly" / "folder.jpg");
  const std::vector<std::uint8_t> png = assets::EncodePng(assets::Image(8, 4, assets::TextureFormat::RGB24));
  struct File {
    const char* name;
    bool target;
  };
  const File files[] = {{"a.jpg", true},  {"b.png", true},  {"c.bmp", true},  {"d.jpeg", false},
                        {"e.JPG", false}, {"f.PNG", false}, {"g.gif", false}, {"h.jpg.tmp-1-2-3", false},
                        {"jpg", false}};
  std::vector<std::string> targets;
  std::set<std::string> kept = {"folder.jpg"};
  for (const File& f : files) {
    std::ofstream out(AppDataPath() / "TargetOnTheFly" / f.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (f.target) {
      targets.push_back(f.name);
    } else {
      kept.insert(f.name);
    }
  }
  LoadWithFrame();
  EXPECT_THAT(TargetNames(), UnorderedElementsAreArray(targets));
  for (const auto& name : targets) {
    const ar::ImageTarget* target = Sample().imageTargetDic[name].Get();
    ASSERT_NE(target, nullptr) << name;
    const engine::SceneObject* object = &target->Owner();
    EXPECT_EQ(target->imageFileSource.path, Engine().AppDataFolder() + "/TargetOnTheFly/" + name);
    EXPECT_NE(object->GetTransform().Find("Cube(Clone)"), nullptr) << name;
  }
  Press("ClearAllTarget");
  StepFrames();
  EXPECT_TRUE(TargetNames().empty());
  EXPECT_TRUE(TargetObjects().empty());
  EXPECT_EQ(FilesInFolder(), kept);
}

TEST_F(TargetOnTheFlyTest, ClearAllCancelsExactlyThePhotosAskedForBeforeIt) {
  struct Case {
    const char* calls;  // p: a press, c: clear-all, all within one frame
    int photos;
  };
  const Case cases[] = {{"pc", 0}, {"ppc", 0}, {"pcp", 1}, {"cp", 1}, {"pcpp", 2}, {"pcpc", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    LoadWithFrame();
    const std::size_t popupsBefore = ar::MessagePopup::Of(Engine()).QueuedCount();
    for (const char* call = c.calls; *call; ++call) {
      if (*call == 'p') {
        Sample().StartCreateTarget();
      } else {
        Sample().ClearAllTarget();
      }
    }
    StepFrames(2);
    EXPECT_EQ(FilesInFolder().size(), static_cast<std::size_t>(c.photos));
    EXPECT_EQ(TargetNames().size(), static_cast<std::size_t>(c.photos));
    EXPECT_EQ(ar::MessagePopup::Of(Engine()).QueuedCount() - popupsBefore,
              static_cast<std::size_t>(c.photos));
    Sample().ClearAllTarget();
    Engine().LoadScene("ClosedScene");
    StepFrames();
  }
}

TEST_F(TargetOnTheFlyTest, APhotoStillBeingWrittenWhenTheTargetsAreClearedLeavesNoFileAndNoTarget) {
  LoadWithFrame();
  const std::size_t popupsBefore = ar::MessagePopup::Of(Engine()).QueuedCount();
  Sample().StartCreateTarget();
  // The photo is taken at the end of this frame and written on the background worker.
  Engine().Step(kFrameSeconds);
  Sample().ClearAllTarget();
  StepFrames(2);
  EXPECT_TRUE(TargetNames().empty());
  EXPECT_TRUE(FilesInFolder().empty());
  EXPECT_EQ(ar::MessagePopup::Of(Engine()).QueuedCount(), popupsBefore);
}

TEST_F(TargetOnTheFlyTest, AFileInTheFoldersPlaceIsLoggedAndLeftAndAPhotoThenFailsWithoutATarget) {
  // The temporary stream closes at the end of this statement, so the file is in the folder's place
  // before the scene tries to make the folder.
  std::ofstream(AppDataPath() / "TargetOnTheFly") << "not a folder";
  LoadWithFrame();
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error), testing::Contains(HasSubstr("TargetOnTheFly")));
  // Without this, the error logged at the start would also satisfy the check after the press.
  ClearLog();
  Press("StartCreateTarget");
  StepFrames();
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error), testing::Contains(HasSubstr("TargetOnTheFly")));
  EXPECT_TRUE(TargetNames().empty());
  EXPECT_TRUE(Popups().empty());
  std::ifstream in(AppDataPath() / "TargetOnTheFly");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a folder");
}

}  // namespace
