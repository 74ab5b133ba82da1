/*
 * Plays audio sources, particle systems and animators on a test engine and checks their state as
 * engine time passes. Time moves only through StepFrames, with frames of 1/64 second, so playing
 * times can be counted in exact frames. Changes such as Play, Stop or SetTrigger are made between
 * frames, and the tests check which of them show at once and which need a frame.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/media/animator.h"
#include "platform/media/audio_clip.h"
#include "platform/media/audio_source.h"
#include "platform/media/particle_system.h"
#include "tests/platform/media/wav_test_support.h"
#include "tests/support/engine_fixture.h"

namespace media::testing {
namespace {

class PlaybackTest : public armod::testing::EngineTest {};

// --- audio ---

TEST_F(PlaybackTest, AudioSourcePlaysForTheClipsLengthOfEngineTime) {
  // 16 samples at 64 Hz: a quarter of a second, 16 frames of the fixture.
  const auto clip = AudioClip::FromWav("beep.wav", Pcm16(1, 64, std::vector<std::int16_t>(16, 0)));
  auto* source = Engine().CreateObject("Speaker").AddComponent<AudioSource>();
  // The source gets a plain pointer; the local clip has to outlive its use.
  source->clip = clip.get();
  source->Play();
  EXPECT_TRUE(source->IsPlaying());
  // 15 frames are 15/64 s, just short of the clip's 16/64 s; the next frame reaches the end.
  StepFrames(15);
  EXPECT_TRUE(source->IsPlaying());
  StepFrames();
  EXPECT_FALSE(source->IsPlaying()) << "ends with the clip";

  source->Play();
  StepFrames(3);
  source->Stop();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(source->Time(), 0);
  // Stop puts the time back to 0 but leaves the count of plays alone.
  EXPECT_EQ(source->PlayCount(), 2);
}

TEST_F(PlaybackTest, AudioSourceWithoutClipPlaysNothing) {
  auto* source = Engine().CreateObject("Speaker").AddComponent<AudioSource>();
  source->Play();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(source->PlayCount(), 0);
}

TEST_F(PlaybackTest, LoopingAudioGoesOnAndDisablingStopsIt) {
  const auto clip = AudioClip::FromWav("hum.wav", Pcm16(1, 64, std::vector<std::int16_t>(4, 0)));
  auto* source = Engine().CreateObject("Speaker").AddComponent<AudioSource>();
  source->clip = clip.get();
  source->loop = true;
  source->Play();
  // The clip lasts 4 frames, so 10 frames are two and a half rounds. The time stays below the
  // clip's length only if it starts over each round.
  StepFrames(10);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_LT(source->Time(), clip->Length());
  // No frame is stepped before the check: deactivating the owner has to silence the source at
  // once.
  source->Owner().SetActive(false);
  EXPECT_FALSE(source->IsPlaying());
}

// --- particles ---

class ParticleTest : public PlaybackTest {
 protected:
  // Builds a root with one active and one inactive child, each with an effect. Automatic play is
  // switched off in the callback that sets up the component, so a test's own Play is the first
  // one.
  ParticleTest() {
    root_ = &Engine().CreateObject("Click");
    root_->AddComponentWith<ParticleSystem>([](ParticleSystem& p) { p.playOnAwake = false; });
    engine::SceneObject& child = Engine().CreateObject("Sparks", &root_->GetTransform());
    child_ = child.AddComponentWith<ParticleSystem>([](ParticleSystem& p) { p.playOnAwake = false; });
    engine::SceneObject& hidden = Engine().CreateObject("Hidden", &root_->GetTransform());
    hidden_ = hidden.AddComponentWith<ParticleSystem>([](ParticleSystem& p) { p.playOnAwake = false; });
    hidden.SetActive(false);
  }
  ParticleSystem& Root() { return *root_->GetComponent<ParticleSystem>(); }

  engine::SceneObject* root_ = nullptr;
  ParticleSystem* child_ = nullptr;
  ParticleSystem* hidden_ = nullptr;
};

TEST_F(ParticleTest, PlayAndStopReachTheChildren) {
  Root().Play();
  EXPECT_TRUE(Root().IsPlaying());
  EXPECT_TRUE(child_->IsPlaying());
  EXPECT_TRUE(child_->IsEmitting());
  EXPECT_FALSE(hidden_->IsPlaying()) << "effects on inactive objects are not part of the hierarchy's effect";

  Root().Stop();
  EXPECT_FALSE(Root().IsPlaying());
  EXPECT_FALSE(child_->IsEmitting());
  EXPECT_FALSE(child_->IsStopped()) << "particles already out live on";

  // Passing false leaves the children out, so the child stays as the Stop above left it.
  Root().Play(false);
  EXPECT_TRUE(Root().IsPlaying());
  EXPECT_FALSE(child_->IsPlaying());
}

TEST_F(ParticleTest, StopThenPlayRestartsAPlayingEffect) {
  Root().Play();
  StepFrames(8);
  EXPECT_GT(Root().Time(), 0);
  Root().Play();  // a playing effect goes on
  EXPECT_EQ(Root().PlayCount(), 1);

  // No frame passes between the two calls, and still this counts as a new play for root and child,
  // with the time back at 0.
  Root().Stop();
  Root().Play();
  EXPECT_EQ(Root().PlayCount(), 2);
  EXPECT_EQ(child_->PlayCount(), 2);
  EXPECT_EQ(Root().Time(), 0);
}

TEST_F(ParticleTest, ActiveEffectsAreCollectedFromAHierarchy) {
  // False leaves out inactive objects, hence no hidden_ in the list; the root's own effect comes
  // first.
  const auto collected = root_->GetComponentsInChildren<ParticleSystem>(false);
  EXPECT_EQ(collected, (std::vector<ParticleSystem*>{&Root(), child_}));
}

TEST_F(ParticleTest, OneShotEffectStopsEmittingAfterItsDurationAndEndsWithItsParticles) {
  Root().loop = false;
  Root().duration = 0.25f;
  Root().startLifetime = 0.25f;
  Root().Play(false);
  // 16 frames are 0.25 s, the duration, so emission ends while the last particles still have up to
  // 0.25 s to live. After 32 frames, duration plus lifetime, nothing is left.
  StepFrames(16);
  EXPECT_FALSE(Root().IsEmitting());
  EXPECT_TRUE(Root().IsPlaying());
  StepFrames(16);
  EXPECT_FALSE(Root().IsPlaying());
  EXPECT_TRUE(Root().IsStopped());
}

// --- animator ---

TEST_F(PlaybackTest, TriggerStaysSetUntilAStateChangeConsumesIt) {
  auto* animator = Engine().CreateObject("Model").AddComponent<Animator>();
  animator->entryState = "Idle";
  // Each entry reads: from state, trigger, to state. The same trigger leads both ways, so a
  // trigger that is not consumed would swing the state back on the next frame.
  animator->transitions = {{"Idle", "next", "Wave"}, {"Wave", "next", "Idle"}};
  StepFrames();
  animator->SetTrigger("other");
  StepFrames();
  EXPECT_TRUE(animator->IsTriggerSet("other")) << "no transition waits for it";

  animator->SetTrigger("next");
  EXPECT_TRUE(animator->IsTriggerSet("next"));
  StepFrames();
  EXPECT_FALSE(animator->IsTriggerSet("next"));
  EXPECT_EQ(animator->CurrentState(), "Wave");

  animator->SetTrigger("next");
  animator->SetTrigger("next");  // setting twice is still one trigger
  // The first frame goes from Wave to Idle. If the second SetTrigger had counted separately, the
  // second frame would go on to Wave and the history would have a third entry. Entering the first
  // Idle is not part of the history.
  StepFrames(2);
  EXPECT_EQ(animator->History(), (std::vector<std::string>{"Wave", "Idle"}));

  animator->SetTrigger("next");
  // Withdrawn before a frame could use it, so the state does not change.
  animator->ResetTrigger("next");
  StepFrames();
  EXPECT_EQ(animator->CurrentState(), "Idle");
}

}  // namespace
}  // namespace media::testing
