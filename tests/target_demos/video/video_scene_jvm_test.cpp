// The video on an image target on a phone whose API level cannot be read through the Java VM.

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/engine.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/jni/java_vm_service.h"
#include "platform/media/video_player.h"
#include "target_demos/video_player_agent.h"
#include "target_demos/video_scene.h"
#include "tests/platform/jni/test_java_vm.h"
#include "tests/support/module_fixture.h"

namespace {

// Loads the video scene on a simulated Android whose Java VM cannot find android.os.Build$VERSION,
// then checks that the agent stops reacting to its target. The fixture sets the platform and
// attaches the VM before the test loads the scene. The test shows the target once to bring the
// screen up, and then drives hide and show rounds against the same agent, player and renderer.
class VideoSceneApiLevelTest : public armod::testing::ModuleTest {
 protected:
  VideoSceneApiLevelTest()
      : ModuleTest(std::vector<std::string>{"engine/engine.png", "cube/cube.png", "SampleVideos"}) {
    Engine().Platform().SetPlatform(engine::RuntimePlatform::Android);
    Engine().Service<jni::JavaVmService>().AttachVm(armod::testing::TestJavaVm(ARMOD_TEST_CLASSES_NONE));
  }
};

TEST_F(VideoSceneApiLevelTest, AFailedApiLevelReadLeavesTheScreenDeafToItsTarget) {
  Sim();
  Engine().LoadScene(target_demos::kVideoScene);
  StepFrames();
  Sim().Show("VideoFit");
  StepFrames(3);
  auto* agent = Engine().FindObjectOfType<ImageTracking_Video::VideoPlayerAgent>();
  ASSERT_NE(agent, nullptr) << "the screen is not shown with its target";
  auto* player = agent->Owner().GetComponent<media::VideoPlayer>();
  auto* renderer = agent->Owner().GetComponent<graphics::MeshRenderer>();
  const auto errors = LinesWith("android.os.Build$VERSION");
  // Exactly one line is expected, and the ASSERT also guards the errors[0] access below.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("jni: Java class android.os.Build$VERSION not found")) << errors[0];
  // Two rounds show that a repeated find does not revive the screen: the player stays Idle without
  // a URL.
  for (int round = 0; round < 2; ++round) {
    Sim().Hide("VideoFit");
    StepFrames();
    Sim().Show("VideoFit");
    StepFrames(2);
    EXPECT_FALSE(agent->Found()) << "the screen heard its target";
    EXPECT_FALSE(renderer->Enabled());
    EXPECT_EQ(player->LastRequest(), media::VideoRequest::Idle);
    EXPECT_EQ(player->Url(), "");
  }
}

}  // namespace
