// The video on an image target, through the scene "ImageTracking_Video" as the simulator shows its
// pictures: when the screens are seen and play, where they resume, and how they take a picture's shape.

#include "target_demos/video_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/assets/image.h"
#include "platform/assets/image_codec.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/media/video_player.h"
#include "platform/ui/button.h"
#include "target_demos/video_player_agent.h"
#include "tests/support/module_fixture.h"
#include "tests/support/vector_near.h"
#include "tests/support/worker_gate.h"

namespace {

namespace fs = std::filesystem;
using ImageTracking_Video::VideoPlayerAgent;
using media::VideoRequest;

// Loads the scene, shows and hides pictures through the simulator, and reads the outcome from the
// agent, the player and the renderer of each screen. The fixture finds a screen by the name of its
// target and hides the frame counts that a find and a loss need. Tests that care about the
// platform must set it, and the API level, before the scene loads. Two of them hold the worker
// with a gate to stop the clip's copy half way, and must step the engine while it is held.
constexpr const char* kPhoneAppData = "/storage/emulated/0/Android/data/com.mivo.tandril/files";

class VideoSceneTest : public armod::testing::ModuleTest {
 protected:
  // The pictures of its two targets and the clip they play.
  VideoSceneTest()
      : ModuleTest(std::vector<std::string>{"engine/engine.png", "cube/cube.png", "SampleVideos"}) {}

  // Borrowed pointers to the components of one screen, so that a test can follow the same screen
  // across finds and losses.
  struct Screen {
    VideoPlayerAgent* agent = nullptr;
    media::VideoPlayer* player = nullptr;
    graphics::MeshRenderer* renderer = nullptr;
  };

  // Sim() is called before the scene is loaded, and the frames stepped afterwards leave the scene
  // running with no picture shown yet.
  void Load() {
    Sim();
    Engine().LoadScene(target_demos::kVideoScene);
    StepFrames();
  }

  // The screen under the target of that name, shown or not.
  Screen ScreenOf(const std::string& target) {
    // The true argument includes agents on inactive objects, which is needed because tests look a
    // screen up before its first find and after a loss.
    for (VideoPlayerAgent* agent : Engine().FindObjectsOfType<VideoPlayerAgent>(true)) {
      engine::Transform* parent = agent->GetTransform().Parent();
      // The direct parent must carry an ImageTarget as well as the name, so an ordinary object of
      // that name is passed over.
      if (parent && parent->GetComponent<ar::ImageTarget>() && parent->Owner().Name() == target)
        return {agent, agent->Owner().GetComponent<media::VideoPlayer>(),
                agent->Owner().GetComponent<graphics::MeshRenderer>()};
    }
    // A wrong name ends the test here instead of handing back a Screen full of null pointers.
    throw std::runtime_error("no screen under " + target);
  }

  void Show(const std::string& target) {
    Sim().Show(target);
    StepFrames(2);  // tracked, then the screen's start
  }
  // One StepFrames call is enough for a loss: callers check the Pause request and the disabled
  // renderer straight afterwards.
  void Hide(const std::string& target) {
    Sim().Hide(target);
    StepFrames();
  }
  // Lets the decoder finish its work before each look at Prepared(), so the result depends on the
  // frames stepped and not on how fast the decoding thread runs. Callers wrap it in ASSERT_TRUE,
  // since the checks after it make no sense on an unprepared video.
  bool WaitPrepared(const Screen& s) {
    return StepUntil(
        [&] {
          s.player->WaitForDecoding();
          return s.agent->Prepared();
        },
        "the video's preparation", 200);
  }
};

struct StatusRow {
  const char* label;
  std::function<void()> step;
  // What the agent should report after the step: the clip's file can be used, the target is in
  // view, and the player has prepared the video.
  bool ready, found, prepared;
  // In the rows below this equals ready, found and prepared together; with one of them false the
  // renderer is off.
  bool visible;
  // The last request the player got, which stays Idle until the clip is ready, even if the target
  // is already found.
  VideoRequest told;
};

// Each row's step is taken after the rows above it; the screen is then checked against the row.
TEST_F(VideoSceneTest, TheScreenIsSeenOnlyWhileReadyFoundAndPreparedAndPlaysWhileFound) {
  // With API level 28 the clip is copied to the app's data folder and played from there, which the
  // URL check at the end confirms.
  SimulatePhone(engine::RuntimePlatform::Android, kPhoneAppData);
  Engine().Platform().SetOsApiLevel(28);
  Load();
  // Declared outside the rows because the first row's step closes the gate and the second row's
  // step opens it again.
  std::unique_ptr<armod::testing::WorkerGate> gate;
  const Screen s = ScreenOf("VideoFit");
  const StatusRow rows[] = {
      {"found while the copy waits on the worker",
       [&] {
         Sim().Show("VideoFit");
         StepFrames(2);  // tracked; the screen starts and asks for the shipped file
         Drain();        // which arrives
         // The gate closes only after Drain() has brought the shipped file in, so what it holds up
         // is the copy that the next two frames ask for.
         gate = std::make_unique<armod::testing::WorkerGate>(Engine());
         Engine().Step(kFrameSeconds);
         Engine().Step(kFrameSeconds);
       },
       false, true, false, false, VideoRequest::Idle},
      {"the copy is on disk: playing, still unseen",
       [&] {
         // Opening the gate lets the copy run to its end, and the frames after it let the screen
         // notice the file.
         gate.reset();
         StepFrames();
       },
       true, true, false, false, VideoRequest::Play},
      {"prepared: seen", [&] { ASSERT_TRUE(WaitPrepared(s)); }, true, true, true, true, VideoRequest::Play},
      {"lost: paused and unseen", [&] { Hide("VideoFit"); }, true, false, true, false, VideoRequest::Pause},
      {"found again", [&] { Show("VideoFit"); }, true, true, true, true, VideoRequest::Play},
  };
  for (const StatusRow& row : rows) {
    row.step();
    EXPECT_EQ(s.agent->Ready(), row.ready) << row.label;
    EXPECT_EQ(s.agent->Found(), row.found) << row.label;
    EXPECT_EQ(s.agent->Prepared(), row.prepared) << row.label;
    EXPECT_EQ(s.renderer->Enabled(), row.visible) << row.label;
    EXPECT_EQ(s.player->LastRequest(), row.told) << row.label;
  }
  EXPECT_EQ(s.player->Url(), "file://" + std::string(kPhoneAppData) + "/" + target_demos::kVideoClip);
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error), std::vector<std::string>{});
}

// Every loss deactivates the screen and so ends the copy's wait; the next find takes the copy up again,
// finished on disk meanwhile, instead of leaving the screen dead for the rest of the run.
TEST_F(VideoSceneTest, ALossDuringTheFirstCopyIsTakenUpAtTheNextFind) {
  SimulatePhone(engine::RuntimePlatform::Android, kPhoneAppData);
  Engine().Platform().SetOsApiLevel(28);
  Load();
  const Screen s = ScreenOf("VideoKeep");
  Sim().Show("VideoKeep");
  StepFrames(2);
  // The shipped file has to arrive before the gate closes, so that the loss below falls into the
  // copy and not into the read before it.
  Drain();
  {
    // The gate's scope is the point of the test: the target is lost while the copy is held, and
    // leaving the block lets the copy finish with the screen already inactive.
    armod::testing::WorkerGate gate(Engine());
    Engine().Step(kFrameSeconds);  // the copy waits behind the gate
    Sim().Hide("VideoKeep");
    Engine().Step(kFrameSeconds);
    EXPECT_FALSE(s.agent->Ready());
  }
  // These frames give the finished copy time to reach the screen, which must not take it up while
  // its target is lost.
  StepFrames(3);
  EXPECT_FALSE(s.agent->Ready()) << "the screen was told while its target was lost";
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Idle);
  Show("VideoKeep");
  EXPECT_TRUE(s.agent->Ready());
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Play);
  ASSERT_TRUE(WaitPrepared(s));
  EXPECT_TRUE(s.renderer->Enabled());
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error), std::vector<std::string>{});
}

TEST_F(VideoSceneTest, LostThenFoundResumesWhereItPaused) {
  Load();
  Show("VideoKeep");
  const Screen s = ScreenOf("VideoKeep");
  ASSERT_TRUE(WaitPrepared(s));
  // Playing past one second puts the pause well away from zero, so that resuming and starting over
  // give clearly different times below.
  ASSERT_TRUE(StepUntil(
      [&] {
        s.player->WaitForDecoding();
        return s.player->Time() > 1.0;
      },
      "a second of playback", 200));
  Hide("VideoKeep");
  const double paused = s.player->Time();
  // Forty frames would move a running video on visibly, so the time is compared for exact
  // equality.
  StepFrames(40);
  EXPECT_EQ(s.player->Time(), paused) << "the video went on while its target was lost";
  EXPECT_FALSE(s.renderer->Enabled());
  Show("VideoKeep");
  EXPECT_EQ(s.player->LastRequest(), VideoRequest::Play);
  EXPECT_TRUE(s.renderer->Enabled());
  // The lower bound fails for a video that went back to the start, since paused is above 1.0; the
  // upper bound leaves room for the frames that Show steps.
  EXPECT_GE(s.player->Time(), paused);
  EXPECT_LT(s.player->Time(), paused + 0.1) << "it started over instead of resuming";
}

// Off Android, with a copy already on the phone, and with the web copy: the source is given at once, but
// only a find plays it.
TEST_F(VideoSceneTest, ADirectSourceWhoseTargetIsNeverFoundNeverPlays) {
  struct Case {
    const char* label;
    bool android;
    int apiLevel;
  };
  // The cases share one engine, so each one ends by loading another scene before the next calls
  // Load() again.
  for (const Case& c : {Case{"Linux", false, 0}, Case{"Android 28 with a copy", true, 28},
                        Case{"Android 30, the web copy", true, 30}}) {
    SCOPED_TRACE(c.label);
    if (c.android) {
      SimulatePhone(engine::RuntimePlatform::Android, kPhoneAppData);
      Engine().Platform().SetOsApiLevel(c.apiLevel);
      Engine().Files().CreateDirectory(std::string(kPhoneAppData) + "/SampleVideos");
      // The file is placed with the host's file system, so the phone path goes below DeviceRoot().
      // substr(1) drops the leading slash, because an absolute right-hand path would replace
      // DeviceRoot() instead of extending it. The second Android case may meet the first one's
      // file, hence overwrite_existing.
      fs::copy_file(ShippedDataPath() / target_demos::kVideoClip,
                    DeviceRoot() / (std::string(kPhoneAppData).substr(1) + "/" + target_demos::kVideoClip),
                    fs::copy_options::overwrite_existing);
    }
    Load();
    Show("VideoKeep");
    const Screen found = ScreenOf("VideoKeep");
    const Screen never = ScreenOf("VideoFit");
    StepFrames(20);
    EXPECT_EQ(found.player->LastRequest(), VideoRequest::Play);
    EXPECT_EQ(never.player->LastRequest(), VideoRequest::Idle);
    EXPECT_FALSE(never.renderer->Enabled());
    EXPECT_FALSE(never.agent->Found());
    Hide("VideoKeep");
    Engine().LoadScene("AllSamplesLauncher");
    StepFrames(2);
  }
}

// A picture twice as wide as high, made for the test, beside the scene's own two.
TEST_F(VideoSceneTest, FittingTakesThePicturesProportionsOnEveryFind) {
  assets::Image wide(400, 200, assets::TextureFormat::RGB24);
  // Only the first channel is written, with a pattern cut to eight bits: x = 3, y = 2 gives 21 ^
  // 26 = 15.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) wide.PixelAt(x, y)[0] = static_cast<std::uint8_t>((x * 7) ^ (y * 13));
  // Written before the targets are created, because they read "wide.png" from the shipped data.
  Engine().Files().WriteAllBytes((ShippedDataPath() / "wide.png").string(), assets::EncodePng(wide));
  Load();
  auto* tracker = Engine().FindObjectOfType<ar::ImageTracker>(true);
  for (const bool fit : {true, false}) {
    const std::string name = fit ? "WideFit" : "WideKeep";
    auto& target = Engine().CreateObject(name);
    target.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
      t.imageFileSource = ar::ImageFileSource{ar::PathType::ShippedData, "wide.png", name, 0.2f};
      t.tracker = tracker;
    });
    auto& screen = Engine().CreateObject("Screen", &target.GetTransform());
    // A scale that no fit produces, so an untouched screen can be told from a fitted one.
    screen.GetTransform().SetLocalScale({2, 3, 4});
    screen.AddComponent<graphics::MeshRenderer>();
    screen.AddComponent<media::VideoPlayer>();
    screen.AddComponentWith<VideoPlayerAgent>([&](VideoPlayerAgent& a) {
      a.VideoInShippedData = target_demos::kVideoClip;
      a.FitTarget = fit;
    });
  }
  StepFrames();
  struct Row {
    const char* target;
    bool fit;
    engine::Vector3 scale;
  };
  // A fitted screen gets the scale {1, height / width, 1}: 640 / 800 = 0.8 and 200 / 400 = 0.5.
  // The others keep the scale they were built with.
  const Row rows[] = {{"VideoFit", true, {1, 0.8f, 1}},  // 800x640
                      {"VideoKeep", false, {1, 0.75f, 1}},
                      {"WideFit", true, {1, 0.5f, 1}},
                      {"WideKeep", false, {2, 3, 4}}};
  for (int round = 0; round < 2; ++round) {
    for (const Row& row : rows) {
      // One target at a time is shown, measured and hidden again before the next row.
      Show(row.target);
      SCOPED_TRACE(std::string(row.target) + ", find " + std::to_string(round + 1));
      armod::testing::ExpectVectorNear(row.scale, ScreenOf(row.target).agent->GetTransform().LocalScale(),
                                       1e-6f);
      Hide(row.target);
      // Moved away from the fit, so that the next find has to fit it again.
      if (row.fit) ScreenOf(row.target).agent->GetTransform().SetLocalScale({2, 3, 4});
    }
  }
}

TEST_F(VideoSceneTest, AScreenWithoutATargetAboveItWarnsAndStaysHidden) {
  Load();
  // Created without a parent, so the agent's search upwards finds no image target.
  auto& screen = Engine().CreateObject("LooseScreen");
  auto* renderer = screen.AddComponent<graphics::MeshRenderer>();
  auto* player = screen.AddComponent<media::VideoPlayer>();
  screen.AddComponentWith<VideoPlayerAgent>(
      [](VideoPlayerAgent& a) { a.VideoInShippedData = target_demos::kVideoClip; });
  StepFrames(5);
  // Comparing the whole list shows that the warning comes once and not on each of the five frames.
  EXPECT_EQ(LinesWith("VideoPlayerAgent"),
            std::vector<std::string>{
                "VideoPlayerAgent: LooseScreen has no image target at or above it and stays hidden"});
  EXPECT_FALSE(renderer->Enabled());
  EXPECT_EQ(player->LastRequest(), VideoRequest::Idle);
  EXPECT_EQ(player->Url(), "");
}

TEST_F(VideoSceneTest, BackReturnsToTheLauncher) {
  Load();
  ASSERT_NE(Engine().Find("Back"), nullptr) << "no Back button";
  ASSERT_NE(Engine().Find("CameraPlane"), nullptr);
  ASSERT_NE(Engine().Find("DebugTest"), nullptr);
  ASSERT_NE(Engine().Find("AR Session/Main Camera"), nullptr);
  ASSERT_NE(Engine().Find("AR Session/ImageTracker"), nullptr);
  Engine().Find("Canvas/Back")->GetComponent<ui::Button>()->Click();
  // The click only starts the change of scene; the launcher's "MainScene" object is looked for
  // after two more steps.
  StepFrames(2);
  EXPECT_NE(Engine().Find("MainScene"), nullptr) << "the launcher did not load";
}

}  // namespace
