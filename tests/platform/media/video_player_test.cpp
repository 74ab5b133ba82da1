/*
 * Drives a video player component frame by frame and checks preparation, timing, pausing, looping,
 * error reports and the sharing of decoding turns between screens. A test writes a clip, gives its
 * URL to the player and calls Prepare or Play; decoding runs on another thread, and its results
 * reach the player when an engine frame is stepped. Waiting for the decoder before each frame
 * makes the outcome independent of thread speed. Grey levels in the clip tell which frame the
 * texture really shows, apart from what the player says.
 */
#include "platform/media/video_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/media/video_decoder_pool.h"
#include "platform/media/video_writer.h"
#include "tests/support/engine_fixture.h"

namespace media::testing {
namespace {

namespace fs = std::filesystem;

// Eight frames at 16 per second last half a second, or 32 engine frames.
constexpr int kClipFrames = 8;
constexpr int kClipRate = 16;  // a frame every four engine frames of 1/64 s

// Frame i is a grey of 30 * i, so the shown frame can be told from the texture.
int GreyOf(int frame) {
  // Steps of 30 are far wider than the tolerance of 8 used below, so neighbouring frames cannot be
  // confused. Frame 7 gives 210, which still fits a byte.
  return 30 * frame;
}

void WriteClip(const fs::path& path, int frames = kClipFrames) {
  VideoWriter writer(path.string(), 32, 16, kClipRate);
  for (int i = 0; i < frames; ++i) {
    assets::Image image(32, 16, assets::TextureFormat::RGB24);
    const float grey = static_cast<float>(GreyOf(i)) / 255.0f;
    image.Fill({grey, grey, grey, 1});
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) image.SetPixel(x, y, engine::kRed);  // the lower left, to check orientation
    }
    writer.WriteFrame(image);
  }
  writer.Finish();
}

// Creates one player and counts its prepared events and errors. The handlers are connected in the
// constructor, before any test sets a URL, so no event is missed.
class VideoPlayerTest : public armod::testing::EngineTest {
 protected:
  VideoPlayerTest() {
    player_ = Engine().CreateObject("Screen").AddComponent<VideoPlayer>();
    player_->source = VideoSource::Url;
    // The handler also checks that the event names this player and arrives on the main thread.
    player_->prepareCompleted.Connect(*player_, [this](VideoPlayer& p) {
      EXPECT_EQ(&p, player_);
      EXPECT_TRUE(Engine().IsMainThread());
      ++prepared_;
    });
    errorConnection_ = player_->errorReceived.Connect(
        [this](VideoPlayer&, std::string e) { errors_.push_back(std::move(e)); });
    StepFrames();
  }
  std::string ClipUrl(int frames = kClipFrames) {
    const auto path = ShippedDataPath() / "clip.mp4";
    WriteClip(path, frames);
    return "file://" + path.string();
  }
  // One frame after the decoding thread caught up, so the frame due is there.
  void Step(int count = 1) {
    // The wait is repeated before every frame. A single wait followed by several frames would let
    // the player run ahead of the decoder.
    for (int i = 0; i < count; ++i) {
      player_->WaitForDecoding();
      StepFrames();
    }
  }
  int ShownGrey() const {
    const assets::Texture2D* texture = player_->Texture();
    // Samples the middle of the 32x16 picture, away from the red corner. The -1 for "no texture"
    // cannot be mistaken for a grey.
    return texture == nullptr ? -1 : texture->Pixels().PixelAt(16, 8)[0];
  }

  VideoPlayer* player_ = nullptr;
  int prepared_ = 0;
  std::vector<std::string> errors_;
  engine::Connection errorConnection_;
};

TEST_F(VideoPlayerTest, PreparationCompletesWithTheFirstFrameDecoded) {
  player_->SetUrl(ClipUrl());
  player_->Prepare();
  EXPECT_TRUE(player_->IsPreparing());
  // The event waits for a frame, even if the decoder is already finished.
  EXPECT_EQ(prepared_, 0);
  Step();
  EXPECT_EQ(prepared_, 1);
  EXPECT_TRUE(player_->IsPrepared());
  EXPECT_FALSE(player_->IsPlaying()) << "preparing alone does not play";
  EXPECT_EQ(player_->Frame(), 0);
  EXPECT_EQ(player_->FrameCount(), kClipFrames);
  ASSERT_NE(player_->Texture(), nullptr);
  EXPECT_EQ(player_->Texture()->Width(), 32);
  EXPECT_NEAR(ShownGrey(), GreyOf(0), 8);
  // The point (1, 1) lies in the red 4x4 block. The rest of frame 0 is black, so a flipped picture
  // would give a value near 0; the threshold of 150 leaves room for lossy colour.
  const std::uint8_t* corner = player_->Texture()->Pixels().PixelAt(1, 1);
  EXPECT_GT(corner[0], 150) << "the red corner is at the lower left";
  player_->Prepare();
  Step(2);
  EXPECT_EQ(prepared_, 1) << "a prepared player prepares no more";
  EXPECT_TRUE(errors_.empty());
}

TEST_F(VideoPlayerTest, PlaysAtTheVideosOwnRateAndShowsItOnItsMaterial) {
  assets::Material screen("Screen");
  player_->targetMaterial = &screen;
  player_->SetUrl(ClipUrl());
  player_->Play();
  // This step completes the preparation and starts playback at time 0, so the four steps below put
  // the clock at exactly 4/64 s.
  Step();
  ASSERT_TRUE(player_->IsPlaying());
  EXPECT_EQ(screen.mainTexture.Get(), player_->Texture());
  Step(4);  // 4/64 s: the second frame (at 1/16 s) is due
  EXPECT_DOUBLE_EQ(player_->Time(), 4 * kFrameSeconds);
  EXPECT_EQ(player_->Frame(), 1);
  EXPECT_NEAR(ShownGrey(), GreyOf(1), 8);
  // Now at 7/64 s, while frame 2 is due at 2/16 s, which is 8/64 s.
  Step(3);
  EXPECT_EQ(player_->Frame(), 1) << "the next frame is not due yet";

  player_->Pause();
  // Eight running frames would have moved the video on by two pictures.
  Step(8);
  EXPECT_FALSE(player_->IsPlaying());
  EXPECT_EQ(player_->Frame(), 1) << "paused keeps its place";
  player_->Play();
  // One more frame brings the clock from 7/64 to 8/64 s, exactly when frame 2 is due. Had the
  // clock run during the pause, a later frame would show.
  Step();
  EXPECT_EQ(player_->Frame(), 2) << "and resumes from it";
}

// However many video screens play at once, only a few decode; the others wait their turn in the order
// they asked, and a screen that pauses, ends or is hidden gives its turn to the next (deliberately: a
// screen may wait before it plays).
TEST_F(VideoPlayerTest, AFewScreensDecodeAtOnceAndTheOthersWaitTheirTurn) {
  const std::string url = ClipUrl();
  std::vector<VideoPlayer*> players;
  // The fixture's own player has no URL and never asks to decode, so it takes no turn from these
  // seven.
  for (int i = 0; i < 7; ++i) {
    auto* p = Engine().CreateObject("Screen" + std::to_string(i)).AddComponent<VideoPlayer>();
    p->source = VideoSource::Url;
    p->isLooping = true;
    p->SetUrl(url);
    p->Play();
    players.push_back(p);
  }
  const auto decoding = [&] {
    std::vector<int> which;
    for (int i = 0; i < 7; ++i) {
      if (players[i]->IsDecoding()) which.push_back(i);
    }
    return which;
  };
  const VideoDecoderPool& pool = Engine().Service<VideoDecoderPool>();
  // Turns are given out as Play is called: no frame has been stepped yet.
  EXPECT_EQ(decoding(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(pool.Waiting(), 3u);
  for (VideoPlayer* p : players) p->WaitForDecoding();
  StepFrames();
  EXPECT_TRUE(players[0]->IsPrepared());
  EXPECT_FALSE(players[4]->IsPrepared()) << "still waiting";

  // Two ways of giving up a turn, pausing and hiding. The freed turns go to 4 and 5, the first in
  // the queue, and 6 goes on waiting.
  players[1]->Pause();
  players[2]->Owner().SetActive(false);
  StepFrames();
  EXPECT_EQ(decoding(), (std::vector<int>{0, 3, 4, 5}));
  for (VideoPlayer* p : players) p->WaitForDecoding();
  StepFrames();
  EXPECT_TRUE(players[4]->IsPrepared());
  EXPECT_TRUE(players[5]->IsPlaying());

  // The paused one picks up where it was once a turn is free.
  const std::int64_t frame = players[1]->Frame();
  // One turn is freed before player 1 asks again. Player 6 has been in the queue longer, so it
  // gets the turn and player 1 has to wait.
  players[0]->Stop();
  players[1]->Play();
  StepFrames();
  EXPECT_EQ(decoding(), (std::vector<int>{3, 4, 5, 6})) << "the one that waited longest goes first";
  // Frees the turn that player 1 is now first in line for.
  players[3]->Pause();
  StepFrames();
  EXPECT_TRUE(players[1]->IsDecoding());
  players[1]->WaitForDecoding();
  StepFrames();
  EXPECT_GE(players[1]->Frame(), frame);
  // Players 1, 4, 5 and 6 hold the turns now, so the pool is full again.
  EXPECT_EQ(pool.Decoding(), VideoDecoderPool::kMaxDecoding);
}

TEST_F(VideoPlayerTest, StopsAtTheEndOrLoopsToTheStart) {
  player_->SetUrl(ClipUrl());
  player_->Play();
  Step();
  // 8 * 4 + 2 = 34 engine frames, two more than the clip lasts.
  Step(kClipFrames * 4 + 2);
  EXPECT_FALSE(player_->IsPlaying()) << "a video without looping stops at its end";
  EXPECT_EQ(player_->Frame(), kClipFrames - 1) << "showing its last frame";

  player_->Stop();
  player_->isLooping = true;
  player_->Play();
  Step();
  // The same 34 frames with looping are one full pass of 32 and two frames more. That gives a loop
  // count of 1 and a time near 2/64 s.
  Step(kClipFrames * 4 + 2);
  EXPECT_TRUE(player_->IsPlaying());
  EXPECT_EQ(player_->LoopCount(), 1);
  EXPECT_LE(player_->Frame(), 1) << "back at the start";
  EXPECT_LT(player_->Time(), 0.2);
}

TEST_F(VideoPlayerTest, PauseBeforePreparationCompletesCancelsThePlay) {
  player_->SetUrl(ClipUrl());
  player_->Play();
  // Paused before any frame was stepped: the preparation still completes, but playback must not
  // start.
  player_->Pause();
  Step();
  EXPECT_EQ(prepared_, 1);
  EXPECT_FALSE(player_->IsPlaying());
}

TEST_F(VideoPlayerTest, BadSourcesNeverPrepareAndSayWhy) {
  const fs::path text = ShippedDataPath() / "notes.mp4";
  std::ofstream(text) << "not really a video";
  const fs::path whole = ShippedDataPath() / "whole.mp4";
  WriteClip(whole);
  const fs::path truncated = ShippedDataPath() / "truncated.mp4";
  fs::copy_file(whole, truncated);
  fs::resize_file(truncated, fs::file_size(whole) / 2);
  struct Case {
    const char* name;
    std::string url;
    const char* logged;
  };
  const Case cases[] = {
      {"missing file", "file://" + (ShippedDataPath() / "absent.mp4").string(), "no such file"},
      {"web URL", "https://example.invalid/lumo/video/a.mp4", "only file:// URLs"},
      {"no URL", "", "no URL to prepare"},
      {"not a video", "file://" + text.string(), "not a video file"},
      {"truncated", "file://" + truncated.string(), "truncated.mp4"},
  };
  // All cases reuse one player, so the log and the error list are cleared first. The prepared
  // count is left alone, as it must stay 0 throughout.
  for (const Case& c : cases) {
    ClearLogged();
    errors_.clear();
    player_->SetUrl(c.url);
    player_->Play();
    // Several frames leave time for an error that shows up only while decoding, and would reveal
    // one reported again on each frame.
    Step(5);
    EXPECT_EQ(prepared_, 0) << c.name;
    EXPECT_FALSE(player_->IsPlaying()) << c.name;
    ASSERT_EQ(errors_.size(), 1u) << c.name;
    EXPECT_NE(errors_[0].find(c.logged), std::string::npos) << c.name << ": " << errors_[0];
    // The warning in the log must be the same text that the event carried, and the only one.
    EXPECT_EQ(LoggedTexts(engine::LogLevel::Warning), (std::vector<std::string>{errors_[0]})) << c.name;
  }
}

TEST_F(VideoPlayerTest, NewUrlDropsThePreparedSource) {
  player_->SetUrl(ClipUrl());
  player_->Prepare();
  Step();
  // Setting the URL is enough to drop the old video: no frame is stepped before the checks, and
  // the new file need not exist. A frame of -1 means that none is shown.
  player_->SetUrl("file://" + (ShippedDataPath() / "other.mp4").string());
  EXPECT_FALSE(player_->IsPrepared());
  EXPECT_EQ(player_->Frame(), -1);
}

}  // namespace
}  // namespace media::testing
