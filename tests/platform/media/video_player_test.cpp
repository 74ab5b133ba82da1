#include "platform/media/video_player.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "tests/support/engine_fixture.h"

namespace media::testing {
namespace {

class VideoPlayerTest : public armod::testing::EngineTest {
 protected:
  VideoPlayerTest() {
    player_ = Engine().CreateObject("Screen").AddComponent<VideoPlayer>();
    player_->source = VideoSource::Url;
    player_->prepareCompleted.Connect(*player_, [this](VideoPlayer& p) {
      EXPECT_EQ(&p, player_);
      EXPECT_TRUE(Engine().IsMainThread());
      ++prepared_;
    });
    StepFrames();
  }
  std::string ExistingVideoUrl() {
    const auto path = ShippedDataPath() / "clip.mp4";
    std::ofstream(path) << "not really a video";
    return "file://" + path.string();
  }

  VideoPlayer* player_ = nullptr;
  int prepared_ = 0;
};

TEST_F(VideoPlayerTest, PreparingAnExistingFileCompletesAfterOneFrame) {
  player_->SetUrl(ExistingVideoUrl());
  player_->Prepare();
  EXPECT_TRUE(player_->IsPreparing());
  EXPECT_EQ(prepared_, 0);
  StepFrames();
  EXPECT_EQ(prepared_, 1);
  EXPECT_TRUE(player_->IsPrepared());
  EXPECT_FALSE(player_->IsPlaying()) << "preparing alone does not play";
  player_->Prepare();
  StepFrames(2);
  EXPECT_EQ(prepared_, 1) << "a prepared player prepares no more";
}

TEST_F(VideoPlayerTest, PlayingAnUnpreparedPlayerPreparesItFirst) {
  player_->SetUrl(ExistingVideoUrl());
  player_->Play();
  EXPECT_FALSE(player_->IsPlaying());
  StepFrames();
  EXPECT_EQ(prepared_, 1);
  EXPECT_TRUE(player_->IsPlaying());
  StepFrames(4);
  EXPECT_DOUBLE_EQ(player_->Time(), 4 * kFrameSeconds);

  player_->Pause();
  StepFrames(4);
  EXPECT_FALSE(player_->IsPlaying());
  EXPECT_DOUBLE_EQ(player_->Time(), 4 * kFrameSeconds) << "paused keeps its place";
  player_->Play();
  StepFrames();
  EXPECT_DOUBLE_EQ(player_->Time(), 5 * kFrameSeconds) << "and resumes from it";
}

TEST_F(VideoPlayerTest, PauseBeforePreparationCompletesCancelsThePlay) {
  player_->SetUrl(ExistingVideoUrl());
  player_->Play();
  player_->Pause();
  StepFrames();
  EXPECT_EQ(prepared_, 1);
  EXPECT_FALSE(player_->IsPlaying());
}

TEST_F(VideoPlayerTest, MissingFileOrUnsupportedUrlNeverPreparesAndSaysWhy) {
  struct Case {
    const char* name;
    std::string url;
    const char* logged;
  };
  const Case cases[] = {
      {"missing file", "file://" + (ShippedDataPath() / "absent.mp4").string(), "no such file"},
      {"web URL", "https://example.invalid/lumo/video/a.mp4", "only file:// URLs"},
      {"no URL", "", "no URL to prepare"},
  };
  for (const Case& c : cases) {
    ClearLogged();
    std::vector<std::string> errors;
    auto connection = player_->errorReceived.Connect([&errors](VideoPlayer&, std::string e) { errors.push_back(e); });
    player_->SetUrl(c.url);
    player_->Play();
    StepFrames(5);
    EXPECT_EQ(prepared_, 0) << c.name;
    EXPECT_FALSE(player_->IsPlaying()) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_NE(errors[0].find(c.logged), std::string::npos) << c.name << ": " << errors[0];
    EXPECT_EQ(LoggedTexts(engine::LogLevel::Warning), (std::vector<std::string>{errors[0]})) << c.name;
    connection.Disconnect();
  }
}

TEST_F(VideoPlayerTest, NewUrlDropsThePreparedSource) {
  player_->SetUrl(ExistingVideoUrl());
  player_->Prepare();
  StepFrames();
  player_->SetUrl("file://" + (ShippedDataPath() / "other.mp4").string());
  EXPECT_FALSE(player_->IsPrepared());
}

}  // namespace
}  // namespace media::testing
