// The video prop on a phone whose API level cannot be read through the Java VM.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ar/message_popup.h"
#include "platform/engine/engine.h"
#include "platform/media/video_player.h"
#include "sparse_map_editor/video_player_agent.h"
#include "tests/platform/jni/test_java_vm.h"

namespace {

// Runs the video prop against a Java VM that offers no classes, so looking up the API level fails,
// and checks that this ends in one logged error, an untouched player and no copy on disk.
class VideoAgentApiLevelTest : public armod::testing::JvmEngineTest {
 protected:
  VideoAgentApiLevelTest() : JvmEngineTest(kNoClasses) {}
};

TEST_F(VideoAgentApiLevelTest, AFailedApiLevelReadLeavesTheVideoNeverReady) {
  std::filesystem::create_directories(ShippedDataPath() / "SampleVideos");
  // The file is there so that a missing video cannot be what stops the prop; its text is no video,
  // which does not matter here.
  Engine().Files().WriteAllText((ShippedDataPath() / "SampleVideos/sample.mp4").string(), "not read");
  auto& object = Engine().CreateObject("Screen");
  auto* player = object.AddComponent<media::VideoPlayer>();
  auto* agent = object.AddComponentWith<SpatialMap_SparseSpatialMap::VideoPlayerAgent>(
      [](SpatialMap_SparseSpatialMap::VideoPlayerAgent& a) {
        a.VideoInShippedData = "SampleVideos/sample.mp4";
      });
  StepFrames(5);
  const auto errors = LoggedTexts(engine::LogLevel::Error);
  // One line after five frames: the failed lookup is not repeated frame after frame.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("jni: Java class android.os.Build$VERSION not found")) << errors[0];
  EXPECT_FALSE(agent->Ready());
  EXPECT_EQ(player->Url(), "");
  EXPECT_EQ(player->LastRequest(), media::VideoRequest::Idle);
  // Before ready, a write to playable must not reach the player.
  agent->SetPlayable(true);
  EXPECT_EQ(player->LastRequest(), media::VideoRequest::Idle);
  EXPECT_EQ(ar::MessagePopup::Of(Engine()).QueuedCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(AppDataPath() / "SampleVideos")) << "a copy was made";
}

}  // namespace
