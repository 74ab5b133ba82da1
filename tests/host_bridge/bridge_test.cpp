// The host message bridge on the module's scenes: scene switches, the background flag, model changes,
// snapshots and the reports the host receives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/json_deserialize.h"
#include "content/model_image_target.h"
#include "host_bridge/native_message_bridge.h"
#include "tests/support/module_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class BridgeTest : public armod::testing::ModuleTest {
 protected:
  void StartAll() { StartAndLoad({"engine", "cube", "lockedcard"}); }
  int TargetsNamed(const std::string& model) {
    int n = 0;
    for (auto* t : Engine().FindObjectsOfType<ModelImageTarget>(true))
      n += t->Owner().Name() == "ImageTarget-" + model;
    return n;
  }
};

TEST_F(BridgeTest, TheModuleWaitsInTheClosedSceneUntilStartAR) {
  Sim();
  StepFrames(5);
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 1);
  EXPECT_TRUE(LinesWith("KavoStart").empty()) << "the closed scene's bridge does not call back";
  EXPECT_EQ(Engine().FindObjectOfType<JsonDeserialize>(), nullptr);
  ASSERT_NE(NativeMessageBridge::Its(), nullptr);
  EXPECT_FALSE(NativeMessageBridge::Its()->isNeedCallBack);
}

TEST_F(BridgeTest, StartARReportsTheStartThenEveryModel) {
  StartAll();
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 0);
  EXPECT_THAT(LinesWith("Kavo"), ElementsAre("=====KavoStart", "===== ZuKavoDidStartFinish"));
  // StartAR again while shown rebuilds everything and reports every model anew.
  ClearLog();
  StartAll();
  EXPECT_EQ(LinesWith("Zu3DModelLoadFinish:").size(), 3u);
  EXPECT_EQ(TargetsNamed("engine"), 1);
}

TEST_F(BridgeTest, ASecondBridgeInTheSceneRemovesItself) {
  StartAll();
  NativeMessageBridge* first = NativeMessageBridge::Its();
  auto& second = Engine().CreateObject("SecondBridge");
  second.AddComponent<NativeMessageBridge>();
  StepFrames();
  EXPECT_EQ(Engine().Find("SecondBridge"), nullptr);
  EXPECT_EQ(NativeMessageBridge::Its(), first);
  Host("SaveToAlbom", "x.jpg");
  ASSERT_TRUE(StepUntilLogged("=====NativeMessageBridge.SaveToAlbom x.jpg"));
}

TEST_F(BridgeTest, AfterCloseARRecognitionsAndLossesAreDroppedButLoadReportsPass) {
  StartAll();
  Sim().Show("engine");
  StepFrames(2);
  ASSERT_EQ(LinesWith("=====RecognizeSuccess").size(), 1u);
  Host("CloseAR");
  StepFrames(3);
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 1);
  EXPECT_TRUE(LinesWith("RecognizeLose").empty()) << "the shown target's loss on unload is silenced";
  Host("ModelChanged", "engine");
  StepFrames(3);
  EXPECT_TRUE(LinesWith("Zu3DModelLoadFinish:engine").size() == 1)
      << "a model change in the background does nothing";
  NativeMessageBridge::Its()->isHouTai = true;
  NativeMessageBridge::Its()->OnModelLoadFinish("late", -1);
  EXPECT_THAT(LinesWith("Zu3DModelLoadFinish:late"), ElementsAre("===== Zu3DModelLoadFinish:late -1"));
}

TEST_F(BridgeTest, ModelChangedRebuildsAShownTargetAndReportsItsLoss) {
  StartAll();
  Sim().Show("cube");
  StepFrames(2);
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
  EXPECT_EQ(TargetsNamed("engine"), 1);
  EXPECT_TRUE(LinesWith("RecognizeLose").empty()) << "a hidden target goes without a loss";
}

TEST_F(BridgeTest, ModelChangedForAnUnlistedNameLoadsNothing) {
  StartAll();
  ClearLog();
  Host("ModelChanged", "stranger");
  StepFrames(5);
  EXPECT_TRUE(LinesWith("Zu3DModelLoadFinish").empty());
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
}

TEST_F(BridgeTest, CameraRecordingOnADesktopReportsAnEmptyPath) {
  StartAll();
  ClearLog();
  Host("CameraRecording");
  StepFrames(2);
  EXPECT_THAT(LinesWith("lbom"),
              ElementsAre("=====NativeMessageBridge.SaveToAlbom ", "===== save file to albom: "));
}

TEST_F(BridgeTest, CameraRecordingWithoutACaptureScriptIsAnErrorAndReportsNothing) {
  StartAll();
  NativeMessageBridge::Its()->cameraRecording = nullptr;
  ClearLog();
  Host("CameraRecording");
  StepFrames();
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error), ElementsAre(HasSubstr("no picture capture")));
  EXPECT_TRUE(LinesWith("lbom").empty());
}

TEST_F(BridgeTest, ASecondEngineInTheProcessDoesNotSeeTheFirstOnesBridge) {
  StartAll();
  NativeMessageBridge* first = NativeMessageBridge::Its();
  ASSERT_NE(first, nullptr);
  engine::Engine second;
  armod::testing::TempFolder folders;
  second.SetAppDataFolder(folders.Path().string());
  second.SetShippedDataFolder(folders.Path().string());
  armod::PrepareEngine(second);
  second.Step(kFrameSeconds);
  bool warned = false;
  for (const auto& entry : second.GetLog().Recent())
    warned |= entry.text.find("NativeMessageBridge.Its belongs to another engine") != std::string::npos;
  EXPECT_TRUE(warned) << "the second engine is told why its bridge is not the live one";
  EXPECT_EQ(NativeMessageBridge::Its(), first);
  Host("SaveToAlbom", "x.jpg");
  EXPECT_TRUE(StepUntilLogged("=====NativeMessageBridge.SaveToAlbom x.jpg"));
}

}  // namespace
