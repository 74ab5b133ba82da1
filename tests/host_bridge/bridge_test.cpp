// The host message bridge on the module's scenes: scene switches, the background flag, model changes,
// snapshots and the reports the host receives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "capture/camera_state_controller.h"
#include "content/json_deserialize.h"
#include "content/model_image_target.h"
#include "host_bridge/native_message_bridge.h"
#include "tests/support/module_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Names the models once for the tests that start AR with all three, and adds a count of targets by
// name. It counts instead of looking one up, because a lookup would hide a twin left over from a
// rebuild.
class BridgeTest : public armod::testing::ModuleTest {
 protected:
  void StartAll() { StartAndLoad({"engine", "cube", "lockedcard"}); }
  int TargetsNamed(const std::string& model) {
    int n = 0;
    // Each comparison adds 1 or 0, and the whole name must match, so "cube" counts objects named
    // "ImageTarget-cube" and nothing longer.
    for (auto* t : Engine().FindObjectsOfType<ModelImageTarget>(true))
      n += t->Owner().Name() == "ImageTarget-" + model;
    return n;
  }
};

TEST_F(BridgeTest, TheModuleWaitsInTheClosedSceneUntilStartAR) {
  Sim();
  StepFrames(5);
  // Build index 1 is the closed scene and 0 the AR scene; the scene checks after CloseAR and
  // StartAR rely on the same numbers.
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 1);
  EXPECT_TRUE(LinesWith("KavoStart").empty()) << "the closed scene's bridge does not call back";
  EXPECT_EQ(Engine().FindObjectOfType<JsonDeserialize>(), nullptr);
  ASSERT_NE(NativeMessageBridge::Its(), nullptr);
  EXPECT_FALSE(NativeMessageBridge::Its()->isNeedCallBack);
}

TEST_F(BridgeTest, StartARReportsTheStartThenEveryModel) {
  StartAll();
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 0);
  // Both start lines contain "Kavo", so the exact list checks their order and also that neither is
  // written twice.
  EXPECT_THAT(LinesWith("Kavo"), ElementsAre("=====KavoStart", "===== ZuKavoDidStartFinish"));
  // StartAR again while shown rebuilds everything and reports every model anew.
  ClearLog();
  StartAll();
  EXPECT_EQ(LinesWith("Zu3DModelLoadFinish:").size(), 3u);
  // Exactly one target rules out that the first start's target lives on beside the rebuilt one.
  EXPECT_EQ(TargetsNamed("engine"), 1);
}

TEST_F(BridgeTest, ASecondBridgeInTheSceneRemovesItself) {
  StartAll();
  NativeMessageBridge* first = NativeMessageBridge::Its();
  auto& second = Engine().CreateObject("SecondBridge");
  second.AddComponent<NativeMessageBridge>();
  StepFrames();
  EXPECT_EQ(Engine().Find("SecondBridge"), nullptr);
  // The second bridge must not take over the shared pointer before it goes, or host calls would
  // end at a removed object. The message sent next shows that the first bridge still receives.
  EXPECT_EQ(NativeMessageBridge::Its(), first);
  Host("SaveToAlbom", "x.jpg");
  ASSERT_TRUE(StepUntilLogged("=====NativeMessageBridge.SaveToAlbom x.jpg"));
}

TEST_F(BridgeTest, AfterCloseARRecognitionsAndLossesAreDroppedButLoadReportsPass) {
  StartAll();
  Sim().Show("engine");
  StepFrames(2);
  // Without a recognition here, the check below for a missing loss would pass without testing
  // anything.
  ASSERT_EQ(LinesWith("=====RecognizeSuccess").size(), 1u);
  Host("CloseAR");
  StepFrames(3);
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 1);
  EXPECT_TRUE(LinesWith("RecognizeLose").empty()) << "the shown target's loss on unload is silenced";
  Host("ModelChanged", "engine");
  StepFrames(3);
  // The one line is the report from StartAll; a second would mean that the model was loaded in the
  // background.
  EXPECT_TRUE(LinesWith("Zu3DModelLoadFinish:engine").size() == 1)
      << "a model change in the background does nothing";
  // Set by hand, so the check does not depend on the state CloseAR leaves the flag in. The code -1
  // must come through unchanged even then.
  NativeMessageBridge::Its()->isHouTai = true;
  NativeMessageBridge::Its()->OnModelLoadFinish("late", -1);
  EXPECT_THAT(LinesWith("Zu3DModelLoadFinish:late"), ElementsAre("===== Zu3DModelLoadFinish:late -1"));
}

TEST_F(BridgeTest, ModelChangedRebuildsAShownTargetAndReportsItsLoss) {
  StartAll();
  Sim().Show("cube");
  StepFrames(2);
  // Drops the recognition of the first target, so the single success counted at the end belongs to
  // the rebuilt one. The picture is not shown a second time.
  ClearLog();
  Host("ModelChanged", "cube");
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:cube 0"));
  EXPECT_THAT(LinesWith("Recognize"), ::testing::Contains("=====RecognizeLose"));
  StepFrames(3);
  EXPECT_EQ(TargetsNamed("cube"), 1);
  EXPECT_EQ(LinesWith("=====RecognizeSuccess cube").size(), 1u)
      << "the rebuilt target recognises the shown picture";
}

TEST_F(BridgeTest, ModelChangedForAHiddenTargetLeavesNoStaleTwin) {
  StartAll();
  Host("ModelChanged", "engine");
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:engine 0"));
  StepFrames(2);
  // A hidden target has to be found and removed as well; if the bridge skipped it, the count would
  // be 2.
  EXPECT_EQ(TargetsNamed("engine"), 1);
  EXPECT_TRUE(LinesWith("RecognizeLose").empty()) << "a hidden target goes without a loss";
}

TEST_F(BridgeTest, ModelChangedForAnUnlistedNameLoadsNothing) {
  StartAll();
  ClearLog();
  Host("ModelChanged", "stranger");
  StepFrames(5);
  // An unknown name is no error: it gives neither a load report nor an error line.
  EXPECT_TRUE(LinesWith("Zu3DModelLoadFinish").empty());
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
}

TEST_F(BridgeTest, CameraRecordingOnADesktopReportsAnEmptyPath) {
  StartAll();
  ClearLog();
  Host("CameraRecording");
  StepFrames(2);
  // "lbom" matches both "SaveToAlbom" and "albom". Both lines end in a space with nothing after
  // it, which is the empty path.
  EXPECT_THAT(LinesWith("lbom"),
              ElementsAre("=====NativeMessageBridge.SaveToAlbom ", "===== save file to albom: "));
}

TEST_F(BridgeTest, CameraRecordingWithoutACaptureScriptIsAnErrorAndReportsNothing) {
  StartAll();
  // Takes away the capture script that the request needs. The request must then fail with one
  // error, and must not fall back to reporting an empty path as in the test above.
  NativeMessageBridge::Its()->cameraRecording = nullptr;
  ClearLog();
  Host("CameraRecording");
  StepFrames();
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error), ElementsAre(HasSubstr("no picture capture")));
  EXPECT_TRUE(LinesWith("lbom").empty());
}

TEST_F(BridgeTest, SceneLoadsAddNoShutdownWork) {
  StartAll();
  // Counted after the first load, so what that load registers is part of the baseline. One action
  // left behind by each load would make the count three higher after the loop.
  const std::size_t actions = Engine().ShutdownActionCount();
  for (int i = 0; i < 3; ++i) {
    ClearLog();
    StartAll();
  }
  EXPECT_EQ(Engine().ShutdownActionCount(), actions);
}

}  // namespace

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Call-outs of a host that refuses every load report.
class RefusingCallOuts : public NativeBridgeBase {
 public:
  // The other call-outs do nothing, so an error in the log can be put down to a refused load
  // report.
  void SaveToAlbom(const std::string&) override {}
  void KavoStart() override {}
  void RecognizeSuccess(const std::string&, std::int32_t) override {}
  void RecognizeLose() override {}
  void OnClickModel(const std::string&) override {}
  // The name goes into the error text, so a test can wait for the refusal of each model
  // separately.
  void OnModelLoadFinish(const std::string& name, std::int32_t) override {
    throw std::runtime_error("host refused " + name);
  }
};

class BridgeFlowTest : public BridgeTest {
 protected:
  // Looks the target up by name and does not check that its picture is shown; the result is null
  // when no such object exists.
  engine::SceneObject* ShownTarget(const std::string& model) { return Engine().Find("ImageTarget-" + model); }
};

TEST_F(BridgeFlowTest, TheBackgroundFlagDropsRecognitionsLossesAndModelChangesButNotLoadReports) {
  StartAll();
  NativeMessageBridge& bridge = *NativeMessageBridge::Its();
  // Sets the flag without CloseAR, so the AR scene stays loaded and the flag alone accounts for
  // what is dropped.
  bridge.isHouTai = true;
  ClearLog();
  bridge.ReSucces("engine", 0);
  bridge.ReLose();
  bridge.OnModelLoadFinish("engine", 0);
  // Both lines come from the load report. The recognition and the loss sent before it must leave
  // no line at all.
  EXPECT_THAT(LinesWith("====="),
              ElementsAre("=====OnModelLoadFinish", "===== Zu3DModelLoadFinish:engine 0"));
}

TEST_F(BridgeFlowTest, AModelChangeInTheFrameOfCloseARChangesNothing) {
  StartAll();
  Sim().Show("cube");
  StepFrames(2);
  engine::Ref<engine::SceneObject> shown = ShownTarget("cube");
  ASSERT_TRUE(shown);
  ClearLog();
  // Both reach the AR scene's bridge: the model change finds its flag already set.
  Host("CloseAR");
  // Sent without a step in between, so both messages are waiting when the next frame runs.
  Host("ModelChanged", "cube");
  StepFrames();
  EXPECT_TRUE(LinesWith("OnModelLoadFinish").empty());
  EXPECT_TRUE(LinesWith("loadOtherObject").empty());
  // Gives the scene switch time to finish. The cube was shown until then, so its loss on unload
  // must be dropped too.
  StepFrames(3);
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 1);
  EXPECT_TRUE(LinesWith("Recognize").empty());
}

TEST_F(BridgeFlowTest, AModelChangeRemovesTheShownTargetEvenWhenNothingReplacesIt) {
  struct Case {
    const char* name;
    // Runs after the cube is shown and before the message is sent, to arrange that no new target
    // will take the old one's place.
    std::function<void(engine::Engine&)> prepare;
    const char* model;
  };
  const Case cases[] = {
      // The reload fails in its hook-up, so only the bridge can have removed the old target.
      {"a listed model whose reload fails",
       [](engine::Engine& e) { e.Find("Lumo_ImageTracker-1/ImageTracker")->SetName("Moved"); }, "cube"},
      {"a name the configuration does not list",
       [](engine::Engine& e) { e.CreateObject("ImageTarget-stranger"); }, "stranger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting again for each case rebuilds the scene, so the object renamed in the first case
    // does not disturb the second.
    StartAll();
    Sim().Show("cube");
    StepFrames(2);
    c.prepare(Engine());
    // Looked up after the preparation, which creates the object in the second case. The reference
    // turns false once its object is destroyed, where a plain pointer would be left dangling.
    engine::Ref<engine::SceneObject> shown = ShownTarget(c.model);
    ASSERT_TRUE(shown);
    Host("ModelChanged", c.model);
    StepFrames(2);
    EXPECT_FALSE(shown);
  }
}

TEST_F(BridgeFlowTest, AModelChangeWithAPathForANameTouchesNoObject) {
  StartAll();
  Sim().Show("engine");
  StepFrames(2);
  engine::Ref<engine::SceneObject> model = Engine().Find("ImageTarget-engine/engine");
  ASSERT_TRUE(model);
  ClearLog();
  // Find takes paths, so a name pasted after "ImageTarget-" could reach another object:
  // "engine/engine" would give "ImageTarget-engine/engine", the very model held above. The other
  // two names try a backslash and a step up to the parent.
  for (const char* name : {"engine/engine", "engine\\engine", "../ImageTarget-engine"}) {
    Host("ModelChanged", name);
    StepFrames(2);
  }
  EXPECT_TRUE(model) << "the model under the shown target stays";
  EXPECT_TRUE(LinesWith("Recognize").empty()) << "the target stays shown";
  EXPECT_TRUE(LinesWith("OnModelLoadFinish").empty()) << "no entry has such a name";
}

TEST_F(BridgeFlowTest, ReloadAllModelsClearsTheFlagAndRebuildsEveryModel) {
  StartAll();
  Host("CloseAR");
  StepFrames(3);
  ClearLog();
  Host("ReloadAllModels");
  for (const char* model : {"engine", "cube", "lockedcard"})
    ASSERT_TRUE(StepUntilLogged(std::string("Zu3DModelLoadFinish:") + model + " 0")) << model;
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 0);
  EXPECT_FALSE(NativeMessageBridge::Its()->isHouTai);
  StepFrames(2);
  Sim().Show("cube");
  // A set flag would drop this report, so the line proves that recognitions pass again and not
  // just that the field reads false.
  EXPECT_TRUE(StepUntilLogged("=====RecognizeSuccess cube", 5));
}

TEST_F(BridgeFlowTest, CloseARThenStartARInOneFrameEndsInTheARScene) {
  StartAll();
  ClearLog();
  Host("CloseAR");
  // The later message wins. The flag raised by CloseAR must not be carried into the scene that
  // StartAR loads, or its recognitions would go unreported.
  Host("StartAR");
  for (const char* model : {"engine", "cube", "lockedcard"})
    ASSERT_TRUE(StepUntilLogged(std::string("Zu3DModelLoadFinish:") + model + " 0")) << model;
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 0);
  StepFrames(2);
  Sim().Show("engine");
  EXPECT_TRUE(StepUntilLogged("=====RecognizeSuccess engine", 5)) << "the flag is clear";
}

TEST_F(BridgeFlowTest, AHostThatRefusesLoadReportsStillGetsEveryModelLoaded) {
  Host("StartAR");
  ASSERT_TRUE(StepUntilLogged("=====KavoStart"));
  // The bridge owns its call-outs, so the assignment destroys the old ones. It comes after the
  // start line, when the AR scene's bridge is there, and before the first load report, so all
  // three are refused.
  NativeMessageBridge::Its()->bridge = std::make_unique<RefusingCallOuts>();
  for (const char* model : {"engine", "cube", "lockedcard"})
    ASSERT_TRUE(StepUntilLogged(std::string("host refused ") + model)) << model;
  EXPECT_EQ(LinesWith("=====loadOtherObject success").size(), 3u);
  // One error per refused report: the exception from one model must not keep the next from
  // loading.
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error).size(), 3u);
  EXPECT_EQ(TargetsNamed("lockedcard"), 1);
}

TEST_F(BridgeFlowTest, OnAndroidWithoutAJavaVmTheStartIsLoggedOnceAndTheModelsLoad) {
  SimulatePhone(engine::RuntimePlatform::Android);
  Host("StartAR");
  // Ten frames leave room for a repeat, so one start line shows that the failed start is not tried
  // again.
  StepFrames(10);
  EXPECT_EQ(LinesWith("=====KavoStart").size(), 1u);
  EXPECT_EQ(LinesWith("===== ZuKavoDidStartFinish").size(), 1u);
  const auto errors = LoggedTexts(engine::LogLevel::Error);
  ASSERT_FALSE(errors.empty());
  EXPECT_THAT(errors[0], HasSubstr("the host was not told of the start"));
  EXPECT_FALSE(Engine().FindObjectOfType<CameraStateController>()->isFirstRender2);
  ASSERT_NE(Engine().FindObjectOfType<JsonDeserialize>(), nullptr);
  EXPECT_EQ(LinesWith("=====loadOtherObject success").size(), 3u);
  // Each load report is tried anew and fails on its own.
  EXPECT_EQ(LinesWith("===== Zu3DModelLoadFinish: ").size(), 3u);
  // One error for the start and three for the load reports.
  EXPECT_EQ(errors.size(), 4u);
}

}  // namespace

namespace {

// A host app's screen: a module of its own with its own app data folder and log.
class Screen {
 public:
  Screen() {
    armod::Config config;
    config.appDataFolder = folder_.Path().string();
    config.shippedDataFolder = ARMOD_SHIPPED_DATA_DIR;
    module_ = std::make_unique<armod::Module>(config);
    // The log may be written to from another thread, so the listener and the search in StepUntil
    // share a mutex.
    module_->Engine().GetLog().AddListener(
        [this](const std::string& text, const std::string&, engine::LogLevel) {
          std::lock_guard lock(mutex_);
          lines_.push_back(text);
        });
  }
  void Send(const std::string& operation, std::optional<std::string> argument = {}) {
    module_->SendMessage("NativeMessageBridge", operation, std::move(argument));
  }
  // Frames until a line written after the previous match contains `text`; each frame first waits for the
  // module's work on other threads (archives and pictures are read there), so a busy machine needs no more.
  bool StepUntil(const std::string& text) {
    // The search comes before the step, so a line already in the log is found without running a
    // frame. After 600 frames, a little over nine seconds of module time, the wait gives up.
    for (int frame = 0; frame < 600; ++frame) {
      {
        // The lock must end with this block. A line logged during Step makes the listener lock the
        // same mutex, which is not recursive, so holding it here would hang the test.
        std::lock_guard lock(mutex_);
        for (; seen_ < lines_.size(); ++seen_) {
          if (lines_[seen_].find(text) != std::string::npos) {
            // Moves past the match: a hit at index 4 leaves 5, so the next call cannot find that
            // line again. Lines passed over on the way are gone too, so texts must be awaited in
            // the order they are logged.
            ++seen_;
            return true;
          }
        }
      }
      if (!module_->Engine().WaitIdle(std::chrono::seconds(30))) return false;
      module_->Step(1.0f / 64);
    }
    return false;
  }
  void Close() { module_.reset(); }

 private:
  armod::testing::TempFolder folder_;
  std::unique_ptr<armod::Module> module_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::size_t seen_ = 0;
};

TEST(TwoModules, BothWorkAndEitherMayGoFirst) {
  for (const bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "the first module goes first" : "the second module goes first");
    auto first = std::make_unique<Screen>();
    first->Send("StartAR");
    ASSERT_TRUE(first->StepUntil("Zu3DModelLoadFinish:lockedcard 0"));
    // The next screen is made while the old one still lives.
    auto second = std::make_unique<Screen>();
    second->Send("StartAR");
    ASSERT_TRUE(second->StepUntil("Zu3DModelLoadFinish:lockedcard 0"));
    // Both messages are sent before either module steps, so both have work waiting at once. The
    // models differ, so a message that reached the wrong module would leave a wait unanswered.
    first->Send("ModelChanged", "cube");
    second->Send("ModelChanged", "engine");
    EXPECT_TRUE(first->StepUntil("Zu3DModelLoadFinish:cube 0"));
    EXPECT_TRUE(second->StepUntil("Zu3DModelLoadFinish:engine 0"));
    // References and not moves, so resetting one destroys the chosen screen itself while the other
    // stays where it is.
    std::unique_ptr<Screen>& gone = firstGoesFirst ? first : second;
    std::unique_ptr<Screen>& stays = firstGoesFirst ? second : first;
    gone.reset();
    stays->Send("ModelChanged", "cube");
    EXPECT_TRUE(stays->StepUntil("Zu3DModelLoadFinish:cube 0")) << "the module left behind still works";
    stays->Send("CloseAR");
    stays->Send("StartAR");
    // The same line was logged at the first start, but that one is already behind the search
    // position, so this waits for a new load.
    EXPECT_TRUE(stays->StepUntil("Zu3DModelLoadFinish:lockedcard 0"));
  }
}

TEST(TwoModules, RunOnTwoThreadsAtOnce) {
  // Each thread writes its own element, and a std::array of bool keeps these as separate objects,
  // so no lock is needed.
  std::array<bool, 2> loaded{};
  std::array<std::thread, 2> threads;
  for (std::size_t i = 0; i < threads.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. The screen is made,
    // used and destroyed on this one thread.
    threads[i] = std::thread([&loaded, i] {
      Screen screen;
      screen.Send("StartAR");
      loaded[i] = screen.StepUntil("Zu3DModelLoadFinish:lockedcard 0");
      screen.Send("ModelChanged", "cube");
      // If the first load failed, the second wait is skipped and the result stays false.
      loaded[i] = loaded[i] && screen.StepUntil("Zu3DModelLoadFinish:cube 0");
    });
  }
  // The results may be read only after the joins, which also keep the array alive for as long as
  // the threads use it.
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(loaded[0]);
  EXPECT_TRUE(loaded[1]);
}

}  // namespace
