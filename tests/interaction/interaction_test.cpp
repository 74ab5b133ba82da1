// Taps on models: the ray-cast tap, the press that every model's particle controller hears, and sounds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interaction/model_audio_controller.h"
#include "interaction/model_particle_controller.h"
#include "interaction/screen_touch.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/media/particle_system.h"
#include "platform/physics/layers.h"
#include "platform/physics/primitives.h"
#include "tests/support/module_fixture.h"

namespace {

using ::testing::ElementsAre;

// Starts with three models loaded and the engine model shown. A touch at the centre is handled by
// two scripts, the ray cast and the model's own particle controller, while a mouse click reaches
// just the controller, so the expected counts below depend on which input is used.
class InteractionTest : public armod::testing::ModuleTest {
 protected:
  void SetUp() override {
    StartAndLoad({"engine", "cube", "lockedcard"});
    Sim().Show("engine");
    StepFrames(2);
    // Clears what loading and showing logged, so that tests count the lines of their own taps.
    ClearLog();
  }
  engine::SceneObject& EngineModel() { return *Engine().Find("ImageTarget-engine/engine"); }
  // Total plays over the click effect's particle systems. The effect has one system here, so one
  // replay adds exactly 1. Tests compare with an earlier value instead of assuming a start at
  // zero.
  int ClickPlays() {
    int plays = 0;
    for (auto& p : EngineModel().GetComponent<modelParticleController>()->clickParticles)
      plays += p->PlayCount();
    return plays;
  }
  std::vector<std::string> TapReports() const { return LinesWith("Zu3DModelDidTapped:"); }
  // The primary mouse button at the screen's centre, down one frame, up the next.
  void ClickCentre() {
    // Press and release need a frame each, so that the scripts see the button go down before it
    // comes up.
    auto& input = Engine().GetInput();
    input.SetMousePosition({540, 960});
    input.PressMouse(0);
    StepFrames();
    input.ReleaseMouse(0);
    StepFrames();
  }
};

TEST_F(InteractionTest, ATapOnAShownModelIsHandledByBothScripts) {
  const int before = ClickPlays();
  TapCentre();
  // The literal is split because the e of engine is a hex digit and would be read as part of the
  // escape before it.
  EXPECT_THAT(LinesWith("=====OnClickModelName"), ElementsAre("=====OnClickModelName\xEF\xBC\x9A"
                                                              "engine"));
  // The ray-cast tap and the model's own controller each replay the effect, set the trigger and report.
  EXPECT_THAT(TapReports(),
              ::testing::UnorderedElementsAre("Zu3DModelDidTapped:engine", "Zu3DModelDidTapped:engine"));
  EXPECT_EQ(ClickPlays() - before, 2);
  // Both scripts set the trigger in this tap, yet the animation moves one step. A second step
  // would have taken it from Turn back to Idle.
  auto* animator = EngineModel().GetComponent<media::Animator>();
  EXPECT_EQ(animator->CurrentState(), "Turn") << "the trigger advanced the animation";
}

// Each case acts on the same shown model, and the log is cleared between cases. The expected
// number is the count of tap reports: 2 when both scripts react, 1 when just the particle
// controller does, and 0 when neither does.
TEST_F(InteractionTest, TouchesThatAreNotAFreshSingleTapDoNothing) {
  struct Case {
    const char* name;
    std::function<void()> act;
    int reports;
  };
  const engine::Vector2 centre(540, 960);
  const Case cases[] = {
      {"two fingers",
       [&] {
         // Both fingers go down before a frame is stepped, so the scripts never see a moment with
         // a single touch.
         PressFinger(0, centre);
         PressFinger(1, centre + engine::Vector2(50, 0));
         StepFrames(3);
         ReleaseFinger(0);
         ReleaseFinger(1);
         StepFrames();
       },
       0},
      {"a held finger counts once",
       [&] {
         // The finger stays down for five frames. Two reports mean one from each script; reacting
         // on every frame would give more.
         PressFinger(0, centre);
         StepFrames(5);
         ReleaseFinger(0);
         StepFrames();
       },
       2},
      {"a tap on empty screen reaches only the particle controller",
       [&] {
         // A corner point, where the ray hits no model. The particle controller reports
         // regardless, because it does not check what was touched.
         Tap({10, 10});
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    c.act();
    StepFrames();
    EXPECT_EQ(TapReports().size(), static_cast<std::size_t>(c.reports));
  }
}

// The cube and lockedcard models are loaded too but not shown, so a single report proves that
// hidden models stay quiet.
TEST_F(InteractionTest, AMouseClickReachesEveryParticleControllerButNotTheRayCast) {
  ClickCentre();
  EXPECT_TRUE(LinesWith("=====OnClickModelName").empty());
  // Only the shown model's controller runs: the hidden one's object is inactive.
  EXPECT_THAT(TapReports(), ElementsAre("Zu3DModelDidTapped:engine"));
}

TEST_F(InteractionTest, WithoutABridgeTheEffectsStillPlay) {
  // Without this object the scripts find no receiver for their reports and have to go on without
  // one.
  Engine().Destroy(*Engine().Find("NativeMessageBridge"));
  StepFrames();
  const int before = ClickPlays();
  TapCentre();
  EXPECT_TRUE(TapReports().empty());
  // Both scripts still replay the effect, so a missing receiver must not end the tap handling
  // early.
  EXPECT_EQ(ClickPlays() - before, 2);
}

// Clip numbers start at one while the list starts at zero: 1 plays clips[0] and 2 plays clips[1].
// 0 has no clip and stops the sound still playing from the call before.
TEST_F(InteractionTest, ClipsPlayByNumberFromOne) {
  auto* audio = EngineModel().GetComponent<ModelAudioController>();
  // Guards the two list accesses below.
  ASSERT_EQ(audio->clips.size(), 2u);
  audio->playClipByID(1);
  EXPECT_TRUE(audio->audioSource->IsPlaying());
  EXPECT_EQ(audio->audioSource->clip.Get(), audio->clips[0].Get());
  audio->playClipByID(2);
  EXPECT_EQ(audio->audioSource->clip.Get(), audio->clips[1].Get());
  audio->playClipByID(0);
  EXPECT_FALSE(audio->audioSource->IsPlaying()) << "a number without a clip stops the sound";
}

TEST_F(InteractionTest, PlayParticleSelectsTheEffectByName) {
  auto* controller = EngineModel().GetComponent<modelParticleController>();
  auto plays = [](const std::vector<engine::Ref<media::ParticleSystem>>& effect) {
    int n = 0;
    for (const auto& p : effect) n += p->PlayCount();
    return n;
  };
  // Showing the model may already have played effects, so the counts are taken first and compared
  // afterwards.
  const int init = plays(controller->initParticles), rotate = plays(controller->rotateParticles);
  controller->playParticle("rotate");
  controller->playParticle("unknown");
  // Covers both calls above: rotate adds one play and the unknown name adds none. Had the unknown
  // name fallen through to this effect, the rise would be 2.
  EXPECT_EQ(plays(controller->rotateParticles), rotate + 1);
  EXPECT_EQ(plays(controller->initParticles), init);
  EXPECT_EQ(controller->clickParticles.size(), 1u);
}

}  // namespace

namespace {

// Built on ModuleTest directly, so no model is shown. A shown model's particle controller would
// react to the same tap and add a second report.
class PlainHitTest : public armod::testing::ModuleTest {};

TEST_F(PlainHitTest, AnObjectWithoutEffectsOrAnimatorGetsOnlyTheLogLineAndTheReport) {
  StartAndLoad({"engine", "cube", "lockedcard"});
  engine::SceneObject& box = physics::CreatePrimitiveCube(Engine());
  box.SetName("Plain Box");
  box.GetTransform().SetPosition({0, 0, 2});
  ClearLog();
  TapCentre();
  EXPECT_THAT(LinesWith("=====OnClickModelName"), ElementsAre("=====OnClickModelName\xEF\xBC\x9A"
                                                              "Plain Box"));
  EXPECT_THAT(LinesWith("Zu3DModelDidTapped:"), ElementsAre("Zu3DModelDidTapped:Plain Box"));
  // The box has no animator and no particle controller, and the tap handler must cope with that
  // without logging an error.
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
}

}  // namespace

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Takes apart the effects that a touch normally triggers together, by using the mouse, switching
// off the controller or placing a box in the way of the ray.
class TapScriptTest : public InteractionTest {
 protected:
  std::string AnimatorState() { return EngineModel().GetComponent<media::Animator>()->CurrentState(); }
  // A small plain box half way between the camera and the shown model.
  engine::SceneObject& BoxInFront(const std::string& name, engine::Transform* parent = nullptr) {
    engine::SceneObject& box = physics::CreatePrimitiveCube(Engine());
    box.SetName(name);
    // Half the model's position is the midpoint between the world origin and the model: a model at
    // (0, 0, 2) would put the box at (0, 0, 1).
    box.GetTransform().SetPosition(EngineModel().GetTransform().Position() * 0.5f);
    box.GetTransform().SetLocalScale({0.02f, 0.02f, 0.02f});
    // Parented last, so position and scale are first set free of the parent's transform.
    if (parent) box.GetTransform().SetParent(parent, true);
    return box;
  }
};

// The state flips with each trigger: the mouse click takes Idle to Turn through the controller,
// then the tap takes Turn back to Idle through the ray cast. Each script is thus seen to set the
// trigger without the other's help.
TEST_F(TapScriptTest, EachTapScriptSetsTheTriggerOnItsOwn) {
  ASSERT_EQ(AnimatorState(), "Idle");
  // A mouse click reaches only the model's own controller.
  ClickCentre();
  ASSERT_TRUE(LinesWith("=====OnClickModelName").empty());
  EXPECT_EQ(AnimatorState(), "Turn");
  // With the controller switched off, a tap reaches only the ray cast.
  EngineModel().GetComponent<modelParticleController>()->SetEnabled(false);
  // Drops the report from the mouse click, so the one found below belongs to the tap.
  ClearLog();
  const int before = ClickPlays();
  TapCentre();
  EXPECT_THAT(TapReports(), ElementsAre("Zu3DModelDidTapped:engine"));
  EXPECT_EQ(AnimatorState(), "Idle");
  EXPECT_EQ(ClickPlays() - before, 1);
}

TEST_F(TapScriptTest, TheRayCastPassesThroughObjectsThatIgnoreRayCasts) {
  // The box sits in front of the model, so without this layer the ray would stop at it and the log
  // would name Glass.
  BoxInFront("Glass").SetLayer(physics::kIgnoreRaycastLayer);
  TapCentre();
  EXPECT_THAT(LinesWith("=====OnClickModelName"), ElementsAre("=====OnClickModelName\xEF\xBC\x9A"
                                                              "engine"));
}

TEST_F(TapScriptTest, AHitChildOfAModelUsesNoneOfItsParentsEffects) {
  BoxInFront("Handle", &EngineModel().GetTransform());
  // The two scripts now disagree on the target: the ray cast names Handle, the controller names
  // engine. If the ray cast looked to the parent for effects, the plays would rise by 2.
  const int before = ClickPlays();
  TapCentre();
  EXPECT_THAT(LinesWith("=====OnClickModelName"), ElementsAre("=====OnClickModelName\xEF\xBC\x9A"
                                                              "Handle"));
  EXPECT_THAT(TapReports(), UnorderedElementsAre("Zu3DModelDidTapped:Handle", "Zu3DModelDidTapped:engine"));
  EXPECT_EQ(ClickPlays() - before, 1) << "only the model's own controller replays its effect";
}

// The holder's own system and Sparks make 2, while Smoke is inactive and left out. The list is
// filled once, on creation, so later changes to the objects do not alter it.
TEST_F(TapScriptTest, AnEffectHoldsOnlyTheParticleSystemsActiveWhenTheControllerIsCreated) {
  auto& holder = Engine().CreateObject("Effects");
  holder.AddComponent<media::ParticleSystem>();
  Engine().CreateObject("Sparks", &holder.GetTransform()).AddComponent<media::ParticleSystem>();
  auto& off = Engine().CreateObject("Smoke", &holder.GetTransform());
  off.AddComponent<media::ParticleSystem>();
  // Has to come before the controller is created, which is when the systems are gathered.
  off.SetActive(false);
  // The callback sets click before the controller gathers its systems. Adding the component first
  // and setting the field afterwards would be too late.
  auto* controller = Engine().CreateObject("Model").AddComponentWith<modelParticleController>(
      [&](modelParticleController& c) { c.click = &holder; });
  EXPECT_EQ(controller->clickParticles.size(), 2u);
  // No object was given for this effect, which leaves the list empty.
  EXPECT_TRUE(controller->initParticles.empty());
  off.SetActive(true);
  EXPECT_EQ(controller->clickParticles.size(), 2u) << "activated later, it is not part of the effect";
}

}  // namespace
