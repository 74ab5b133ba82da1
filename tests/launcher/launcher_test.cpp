// The samples launcher: category buttons that show their panels, scene buttons that open the demonstrations,
// the mark on the button chosen last, and the warning for a scene that does not load.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/launcher_scene.h"
#include "launcher/main_scene.h"
#include "launcher/scene_recorder.h"
#include "platform/ar/message_popup.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "tests/support/module_fixture.h"

namespace {

using AllSamplesLauncher::MainScene;
using AllSamplesLauncher::SceneRecorder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr engine::Color kWhite{1, 1, 1, 1};
// White with all four channels halved, alpha included. Halving and doubling 1 and 0.5 is exact in
// binary floating point, so the tests can compare colours with plain equality.
constexpr engine::Color kMarked{0.5f, 0.5f, 0.5f, 0.5f};

// Counts how often a binding calls it.
class Counter : public engine::Script {
 public:
  int count = 0;
  void Count() { ++count; }
  // Bindings refer to an operation by its text, so "Count" here has to match the name given to
  // AddPersistent below. The array is static, so it outlives the call that returns it.
  engine::OperationList Operations() const override {
    static const engine::Operation kOperations[] = {engine::MakeOperation("Count", &Counter::Count)};
    return kOperations;
  }
};

class LauncherTest : public armod::testing::ModuleTest {
 protected:
  LauncherTest() : ModuleTest(false) {}

  // The simulator is set up before the scene loads, and two frames run afterwards so that the
  // tests look at a launcher that has started. A failed ASSERT here leaves this helper but not the
  // test that called it.
  void Open(const std::string& scene) {
    Sim();
    ASSERT_TRUE(Engine().LoadScene(scene));
    StepFrames(2);
  }
  // A tap on the element, as a user's finger.
  void Press(const std::string& path) {
    engine::SceneObject* object = Engine().Find(path);
    ASSERT_NE(object, nullptr) << path;
    // Taps the middle of the element's rectangle on the screen instead of calling Click, so the
    // press takes the route of touch input through the canvas.
    Tap(object->GetComponent<ui::RectTransform>()->ScreenRect().Center());
  }
  engine::Color ColourOf(const std::string& path) {
    engine::SceneObject* object = Engine().Find(path);
    EXPECT_NE(object, nullptr) << path;
    // A function that returns a value cannot use ASSERT, so a missing element is recorded as a
    // failure and a default colour is returned in place of dereferencing null.
    return object ? object->GetComponent<ui::Image>()->color : engine::Color{};
  }
  // Which panels are shown, by name.
  std::vector<std::string> ShownPanels() {
    std::vector<std::string> shown;
    for (const auto& c : AllSamplesLauncher::Categories()) {
      const std::string name = std::string(c.name) + "Panel";
      // A panel counts as shown when Find returns it, which relies on Find passing over hidden
      // objects. The result follows the order of Categories(), not the order of the presses.
      if (Engine().Find("Canvas/Panels/" + name)) shown.push_back(name);
    }
    return shown;
  }
  std::vector<std::string> PopupTexts() {
    std::vector<std::string> texts;
    auto& popup = ar::MessagePopup::Of(Engine());
    // Both lists are read, so an empty result means that no message has been shown and none is
    // queued.
    for (const auto& m : popup.History()) texts.push_back(m.text);
    for (const auto& m : popup.Waiting()) texts.push_back(m.text);
    return texts;
  }
};

TEST_F(LauncherTest, TheSceneHasFiveCategoriesInOrderEachWithItsPanelOfSceneButtons) {
  Open("AllSamplesLauncher");
  engine::SceneObject* categories = Engine().Find("Canvas/Categories");
  ASSERT_NE(categories, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < categories->GetTransform().ChildCount(); ++i)
    names.push_back(categories->GetTransform().GetChild(i).Owner().Name());
  EXPECT_THAT(names, ElementsAre("SparseSpatialMap", "MotionTracking", "SurfaceTracking", "MapBuilding",
                                 "ImageTracking"));
  auto* main = Engine().Find("MainScene")->GetComponent<MainScene>();
  ASSERT_EQ(main->Buttons.size(), 5u);
  // The button list has to run in the same order as the children of Categories, since both are
  // read with the same index.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(main->Buttons[i]->Owner().Name(), names[i]);
  EXPECT_TRUE(ShownPanels().empty()) << "all panels hidden at start";
  EXPECT_NE(Engine().Find("DebugTest"), nullptr);
}

TEST_F(LauncherTest, FirstStartMarksSparseSpatialMapWithoutRunningItsActions) {
  Open("AllSamplesLauncher");
  EXPECT_EQ(ColourOf("Canvas/Categories/SparseSpatialMap"), kMarked) << "colour and opacity halved";
  EXPECT_EQ(ColourOf("Canvas/Categories/MotionTracking"), kWhite);
  // Had the first start clicked the button as well as marking it, SparseSpatialMapPanel would be
  // listed here.
  EXPECT_TRUE(ShownPanels().empty());
  engine::SceneObject* recorder = Engine().Find("SceneRecorder");
  ASSERT_NE(recorder, nullptr);
  // The recorder lives in the engine's kept scene, outside the launcher scene, so the remembered
  // name survives when a demonstration replaces the launcher.
  EXPECT_EQ(recorder->GetScene(), &Engine().KeptScene());
  EXPECT_EQ(recorder->GetComponent<SceneRecorder>()->buttonName, "SparseSpatialMap");
}

TEST_F(LauncherTest, ACategoryShowsItsPanelAndMovesTheMark) {
  Open("AllSamplesLauncher");
  Press("Canvas/Categories/MotionTracking");
  EXPECT_THAT(ShownPanels(), ElementsAre("MotionTrackingPanel"));
  EXPECT_EQ(ColourOf("Canvas/Categories/SparseSpatialMap"), kWhite) << "unmarked: doubled back";
  EXPECT_EQ(ColourOf("Canvas/Categories/MotionTracking"), kMarked);
  // The second press guards against marking twice: halving again would give 0.25 in each channel,
  // and unmarking without marking again would give 1. The colour has to stay at 0.5.
  Press("Canvas/Categories/MotionTracking");
  EXPECT_EQ(ColourOf("Canvas/Categories/MotionTracking"), kMarked)
      << "a click on the chosen button changes nothing";
  EXPECT_THAT(ShownPanels(), ElementsAre("MotionTrackingPanel"));
  Press("Canvas/Categories/ImageTracking");
  EXPECT_THAT(ShownPanels(), ElementsAre("ImageTrackingPanel"));
  EXPECT_EQ(ColourOf("Canvas/Categories/MotionTracking"), kWhite);
  EXPECT_EQ(ColourOf("Canvas/Categories/ImageTracking"), kMarked);
}

TEST_F(LauncherTest, EveryPanelOffersItsScenes) {
  Open("AllSamplesLauncher");
  for (const auto& category : AllSamplesLauncher::Categories()) {
    SCOPED_TRACE(std::string(category.name));
    // The category is pressed first because the lookup of its panel below finds a panel only while
    // it is shown.
    Press("Canvas/Categories/" + std::string(category.name));
    const std::string panel = "Canvas/Panels/" + std::string(category.name) + "Panel";
    engine::SceneObject* shown = Engine().Find(panel);
    ASSERT_NE(shown, nullptr);
    // Comparing the count as well as looking up each name means that a surplus button fails the
    // test too.
    ASSERT_EQ(static_cast<std::size_t>(shown->GetTransform().ChildCount()), category.scenes.size());
    for (const auto scene : category.scenes) {
      engine::SceneObject* button = Engine().Find(panel + "/" + std::string(scene));
      ASSERT_NE(button, nullptr) << scene;
      const auto& calls = button->GetComponent<ui::Button>()->onClick.PersistentCalls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].operation, "OpenScene");
      // The bound argument is a variant. If it held another type than a string, std::get would
      // throw and the test would fail.
      EXPECT_EQ(std::get<std::string>(calls[0].argument), scene);
    }
  }
}

TEST_F(LauncherTest, BackFromADemoTheChosenCategoryIsMarkedAndItsPanelShownAgain) {
  Open("AllSamplesLauncher");
  Press("Canvas/Categories/MotionTracking");
  // The category and one of its scenes share the name MotionTracking, so this path leads to the
  // scene button inside the panel, not to the category button.
  Press("Canvas/Panels/MotionTrackingPanel/MotionTracking");
  StepFrames(2);
  ASSERT_EQ(Engine().ActiveScene().Name(), "MotionTracking");
  EXPECT_EQ(Engine().Find("SceneRecorder")->GetComponent<SceneRecorder>()->buttonName, "MotionTracking");
  // The launcher is built afresh, with white buttons and hidden panels. The mark and the open
  // panel checked below therefore come from the recorder's remembered name, whose button is marked
  // and has its actions run.
  Engine().LoadScene("AllSamplesLauncher");
  StepFrames(2);
  EXPECT_EQ(ColourOf("Canvas/Categories/MotionTracking"), kMarked);
  EXPECT_EQ(ColourOf("Canvas/Categories/SparseSpatialMap"), kWhite);
  EXPECT_THAT(ShownPanels(), ElementsAre("MotionTrackingPanel"));
  EXPECT_TRUE(PopupTexts().empty()) << "a scene that loads gives no warning";
}

TEST_F(LauncherTest, TheRecoveredButtonsActionsRunExactlyOnce) {
  Sim();
  // A launcher reduced to one button whose only bound action is the counter, so the count tells
  // directly how often the launcher ran that button's actions. The button has to exist before
  // MainScene is given its list.
  Engine().AddSceneToBuild("CountingLauncher", [](engine::Engine& engine, engine::Scene&) {
    auto* counter = engine.CreateObject("Counter").AddComponent<Counter>();
    auto& canvas = engine.CreateObject("Canvas");
    auto& object = engine.CreateObject("A", &canvas.GetTransform());
    auto* image = object.AddComponent<ui::Image>();
    auto* button = object.AddComponentWith<ui::Button>([&](ui::Button& b) { b.targetGraphic = image; });
    button->onClick.AddPersistent(counter, "Count");
    engine.CreateObject("MainScene").AddComponentWith<MainScene>([&](MainScene& m) { m.Buttons = {button}; });
  });
  auto counted = [&] { return Engine().Find("Counter")->GetComponent<Counter>()->count; };
  Open("CountingLauncher");
  // The first start marks the button without clicking it, so nothing has been counted yet.
  EXPECT_EQ(counted(), 0);
  Engine().Find("A")->GetComponent<ui::Button>()->Click();
  EXPECT_EQ(counted(), 1);
  // Another scene in between makes the launcher load a second time. Its Counter is a new object
  // starting at 0, so the 1 expected below is the recovered click alone; the earlier click is not
  // part of it.
  Open("ClosedScene");
  Open("CountingLauncher");
  EXPECT_EQ(counted(), 1) << "the scene's action, once";
  EXPECT_EQ(ColourOf("A"), kMarked);
  // Further frames show that recovery happens once at the start and is not repeated on each
  // update.
  StepFrames(5);
  EXPECT_EQ(counted(), 1);
}

TEST_F(LauncherTest, ASceneThatIsNotBuiltGivesTheWarningAfterTwoSecondsForTenSeconds) {
  // A name that no scene of the build has stands for a scene left out of it.
  Open("AllSamplesLauncher");
  SendHostMessage("MainScene", "OpenScene", "ImageTracking_NotBuilt");
  StepFrames();
  // The failed load is logged on the frame of the request, well before the popup appears.
  EXPECT_THAT(LinesWith("LoadScene"), ElementsAre(HasSubstr("ImageTracking_NotBuilt")));
  // The wait began on that frame.
  StepFrames(126);
  EXPECT_TRUE(PopupTexts().empty());
  // The two steps bracket the end of the wait: there is no message after 126 further frames, and
  // there is one after 128. A change to the delay or to the frame length moves this point, and
  // both numbers must follow.
  StepFrames(2);
  ASSERT_THAT(PopupTexts(),
              ElementsAre("ImageTracking_NotBuilt\nLooks like the above scene couldn't be loaded.\n"
                          "Please check if the scene has been added to the build settings.\n"
                          "To add a scene to the build settings use the menu File->Build Settings..."));
  // The message has to be on display now, not merely queued, for its duration to be read.
  const auto& current = ar::MessagePopup::Of(Engine()).Current();
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->seconds, 10);
  EXPECT_EQ(Engine().ActiveScene().Name(), "AllSamplesLauncher") << "the launcher stays";
}

TEST_F(LauncherTest, OpenSceneIsAnOperationThatHostMessagesReach) {
  Open("AllSamplesLauncher");
  SendHostMessage("MainScene", "OpenScene", "SurfaceTracking");
  // A scene that fails to load has its warning by about 128 frames, so after 200 the empty popup
  // list means that no warning is still to come.
  StepFrames(200);
  EXPECT_EQ(Engine().ActiveScene().Name(), "SurfaceTracking");
  EXPECT_TRUE(PopupTexts().empty());
}

// The recorder on its own, over buttons made by hand.
class SceneRecorderTest : public armod::testing::EngineTest {
 protected:
  ui::Button& AddButton(const std::string& name) {
    auto& object = Engine().CreateObject(name);
    // Each colour channel has its own value, so a mistake that mixes up channels or leaves out
    // alpha changes the result. Halved, the colour is 0.4, 0.3, 0.2, 0.5.
    auto* image = object.AddComponentWith<ui::Image>([](ui::Image& i) { i.color = {0.8f, 0.6f, 0.4f, 1}; });
    auto* button = object.AddComponentWith<ui::Button>([&](ui::Button& b) { b.targetGraphic = image; });
    main_->Buttons.emplace_back(button);
    return *button;
  }
  static engine::Color ColourOf(ui::Button& b) { return b.targetGraphic->color; }

  // Members are initialised in the order of declaration, after the base class has made the engine.
  // AddButton relies on main_ being set.
  MainScene* main_ = Engine().CreateObject("Main").AddComponent<MainScene>();
  SceneRecorder* recorder_ = Engine().CreateObject("Recorder").AddComponent<SceneRecorder>();
};

TEST_F(SceneRecorderTest, OfTwoButtonsSharingANameTheLaterIsFound) {
  ui::Button& first = AddButton("Same");
  ui::Button& second = AddButton("Same");
  ui::Button& other = AddButton("Other");
  recorder_->buttonName = "Same";
  // Record unmarks the button found under the remembered name, then marks the one it is given. No
  // button was marked beforehand, so the doubling shows on an ordinary colour: 0.8 becomes 1.6 and
  // alpha 1 becomes 2, with no clamping.
  recorder_->Record(other, *main_);
  EXPECT_EQ(ColourOf(first), (engine::Color{0.8f, 0.6f, 0.4f, 1}));
  EXPECT_EQ(ColourOf(second), (engine::Color{1.6f, 1.2f, 0.8f, 2})) << "unmarked: doubled";
  EXPECT_EQ(ColourOf(other), (engine::Color{0.4f, 0.3f, 0.2f, 0.5f}));
  int clicks = 0;
  const auto secondClicked = second.onClick.Connect([&] { ++clicks; });
  // The two handlers add different amounts, so the total tells who was clicked: 1 is the later
  // button once, 2 is the later one twice, 100 is the earlier one and 101 is both.
  const auto firstClicked = first.onClick.Connect([&] { clicks += 100; });
  recorder_->buttonName = "Same";
  recorder_->Recover(*main_);
  EXPECT_EQ(clicks, 1);
}

TEST_F(SceneRecorderTest, ARememberedNameNoButtonHasRecoversNothing) {
  ui::Button& only = AddButton("Only");
  int clicks = 0;
  const auto onClickConnection = only.onClick.Connect([&] { ++clicks; });
  recorder_->buttonName = "Gone";
  // With no match, Recover must neither click nor mark another button in its place, as the
  // untouched count and colour show.
  recorder_->Recover(*main_);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(ColourOf(only), (engine::Color{0.8f, 0.6f, 0.4f, 1}));
}

}  // namespace
