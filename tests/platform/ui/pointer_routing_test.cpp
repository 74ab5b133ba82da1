/*
 * Drives the UI with simulated fingers and a simulated mouse and checks which scene object gets
 * each down, up and click. Recorders attached to objects write to one log shared by the test, so a
 * single comparison checks the receiver, the kind of event and the order at once. Input is set
 * first, then frames are stepped, and the log or the hover state is read after that. Later tests
 * replace the recorders with event triggers and with direct questions to the UI service about what
 * lies under a pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/operation.h"
#include "platform/ui/button.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_service.h"
#include "tests/platform/ui/ui_test_support.h"

namespace ui::testing {
namespace {

using Strings = std::vector<std::string>;

class PointerRoutingTest : public UiTest {
 protected:
  // The log has to be set before the first frame with input. Since recorders in a test write to
  // the same vector, the order of events across different objects can be checked too.
  PointerRecorder& Record(engine::SceneObject& object) {
    auto* recorder = object.AddComponent<PointerRecorder>();
    recorder->log = &log_;
    return *recorder;
  }
  UiService& Service() { return Engine().Service<UiService>(); }

  // Holds entries such as "Above down" in order of arrival. A test that makes a second gesture
  // clears it in between.
  Strings log_;
};

TEST_F(PointerRoutingTest, PressGoesToTopmostElementUnderThePointer) {
  Record(AddImage("Below", {100, 100, 200, 200}).Owner());
  Record(AddImage("Above", {150, 150, 200, 200}).Owner());

  // Below spans 100 to 300 on both axes and Above 150 to 350, so this point lies in both and the
  // image created later wins. The next tap, at 120, lies in Below alone.
  Tap({200, 200});
  EXPECT_EQ(log_, (Strings{"Above down", "Above up", "Above click"}));

  log_.clear();
  Tap({120, 120});
  EXPECT_EQ(log_, (Strings{"Below down", "Below up", "Below click"}));
}

TEST_F(PointerRoutingTest, PressOnElementWithoutHandlerGoesToNearestHandlingAncestor) {
  engine::SceneObject& cell = AddImage("Cell", {0, 0, 400, 400}).Owner();
  Record(cell);
  // The label spans 10 to 110 across and 10 to 60 up, so the tap at (20, 20) falls on it. It has
  // no recorder, and the press has to climb to its parent.
  engine::SceneObject& label = AddElement("Label", {10, 10, 100, 50}, &cell);
  label.AddComponent<Text>();

  Tap({20, 20});
  EXPECT_EQ(log_, (Strings{"Cell down", "Cell up", "Cell click"}));
}

TEST_F(PointerRoutingTest, ElementThatIsNoRaycastTargetLetsThePressThrough) {
  Record(AddImage("Below", {0, 0, 400, 400}).Owner());
  Image& cover = AddImage("Cover", {0, 0, 400, 400});
  // The cover has the same area as Below and a recorder of its own, so a press that stopped at it
  // would show in the log as "Cover".
  cover.raycastTarget = false;
  Record(cover.Owner());

  Tap({20, 20});
  EXPECT_EQ(log_, (Strings{"Below down", "Below up", "Below click"}));
}

TEST_F(PointerRoutingTest, ReleaseGoesToPressedElementWhereverThePointerIsAndClicksOnlyOverIt) {
  Record(AddImage("Pressed", {0, 0, 100, 100}).Owner());
  Record(AddImage("Other", {500, 500, 100, 100}).Owner());

  PressFinger(0, {50, 50});
  StepFrames();
  // The finger is now over Other, which must log nothing: the up still belongs to the pressed
  // element, and the click is dropped because the release is not over it.
  MoveFinger(0, {550, 550});
  StepFrames();
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(log_, (Strings{"Pressed down", "Pressed up"}));

  log_.clear();
  PressFinger(0, {50, 50});
  StepFrames();
  MoveFinger(0, {900, 1500});  // off every element, then back
  StepFrames();
  // Having left the element in between does not cost the click. What counts is where the pointer
  // is at the release.
  MoveFinger(0, {60, 60});
  StepFrames();
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(log_, (Strings{"Pressed down", "Pressed up", "Pressed click"}));
}

TEST_F(PointerRoutingTest, EachFingerIsRoutedOnItsOwn) {
  Record(AddImage("Left", {0, 0, 100, 100}).Owner());
  Record(AddImage("Right", {500, 0, 100, 100}).Owner());

  PressFinger(0, {50, 50});
  // Both fingers go down before the same frame and come up in the opposite order, so each up and
  // click pair must be matched to its own finger and not to the latest press.
  PressFinger(1, {550, 50});
  StepFrames();
  ReleaseFinger(1);
  StepFrames();
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(log_, (Strings{"Left down", "Right down", "Right up", "Right click", "Left up", "Left click"}));
}

TEST_F(PointerRoutingTest, MouseClicksWithoutTouches) {
  Record(AddImage("Button", {0, 0, 100, 100}).Owner());
  Engine().GetInput().SetMousePosition({50, 50});
  Engine().GetInput().PressMouse(0);
  StepFrames();
  Engine().GetInput().ReleaseMouse(0);
  StepFrames();
  EXPECT_EQ(log_, (Strings{"Button down", "Button up", "Button click"}));
}

TEST_F(PointerRoutingTest, HiddenOrDisabledElementsAreNotHit) {
  Record(AddImage("Below", {0, 0, 100, 100}).Owner());
  Image& hidden = AddImage("Hidden", {0, 0, 100, 100});
  Record(hidden.Owner());
  // The two covers are taken out in different ways, one by deactivating its object, the other by
  // disabling just the image. Both were created after Below and would otherwise lie in front of
  // it.
  hidden.Owner().SetActive(false);
  Image& disabled = AddImage("Disabled", {0, 0, 100, 100});
  Record(disabled.Owner());
  disabled.SetEnabled(false);

  Tap({50, 50});
  EXPECT_EQ(log_, (Strings{"Below down", "Below up", "Below click"}));
}

TEST_F(PointerRoutingTest, CanvasWithHigherSortingOrderIsHitFirst) {
  engine::SceneObject& front = Engine().CreateObject("Front");
  // Both images cover the same square and OnBack is created later, so the sorting order has to
  // outweigh the order of creation for OnFront to win.
  front.AddComponent<Canvas>()->sortingOrder = 1;
  front.AddComponent<RectTransform>();
  Record(AddImage("OnFront", {0, 0, 100, 100}, &front).Owner());
  Record(AddImage("OnBack", {0, 0, 100, 100}).Owner());  // created later, on the default canvas

  Tap({50, 50});
  EXPECT_EQ(log_, (Strings{"OnFront down", "OnFront up", "OnFront click"}));
}

// Counts the presses and releases that reach it through an event trigger. The trigger's bindings
// name a method by string, and Operations gives the table that pairs these strings with the
// methods, so the names in both places must agree.
class BoundCell : public engine::Script {
 public:
  int downs = 0;
  int ups = 0;
  void OnPointerDown() { ++downs; }
  void OnPointerUp() { ++ups; }
  engine::OperationList Operations() const override {
    // Static, so the table is built once and outlives the call that returns it.
    static const engine::Operation kOperations[] = {
        engine::MakeOperation("OnPointerDown", &BoundCell::OnPointerDown),
        engine::MakeOperation("OnPointerUp", &BoundCell::OnPointerUp)};
    return kOperations;
  }
};

TEST_F(PointerRoutingTest, EventTriggerBindingsSurviveTemplateCopies) {
  auto original = Engine().CreateTemplate("CellTemplate");
  original->AddComponent<RectTransform>();
  original->AddComponent<Image>();
  auto* cell = original->AddComponent<BoundCell>();
  auto* trigger = original->AddComponent<EventTrigger>();
  // The binding points at the template's own cell. In a copy it has to point at the copy's cell
  // instead, which the counters at the end tell apart.
  trigger->pointerDown.AddPersistent(cell, "OnPointerDown");
  trigger->pointerUp.AddPersistent(cell, "OnPointerUp");

  engine::SceneObject& copy = Engine().Instantiate(*original, &CanvasObject().GetTransform());
  auto* rect = copy.GetComponent<RectTransform>();
  // With anchors and pivot in one corner of the parent, the offsets below are plain pixels: a
  // square from 0 to 100 that the tap at (50, 50) hits.
  rect->anchorMin = rect->anchorMax = rect->pivot = {0, 0};
  rect->offsetMin = {0, 0};
  rect->offsetMax = {100, 100};

  Tap({50, 50});
  EXPECT_EQ(copy.GetComponent<BoundCell>()->downs, 1);
  EXPECT_EQ(copy.GetComponent<BoundCell>()->ups, 1);
  EXPECT_EQ(cell->downs, 0);
}

TEST_F(PointerRoutingTest, HandlerThatDestroysItsElementOnPressEndsThePressQuietly) {
  Image& image = AddImage("Gone", {0, 0, 100, 100});
  auto* trigger = image.Owner().AddComponent<EventTrigger>();
  // The handler destroys the object that owns the trigger while that trigger is still calling it,
  // so the release that follows has no element to go to.
  const auto pointerDownConnection =
      trigger->pointerDown.Connect([this, &image] { Engine().Destroy(image.Owner()); });
  Tap({50, 50});
  // One more frame gives work left over from the destroyed element a chance to log an error before
  // the log is checked.
  StepFrames();
  EXPECT_EQ(Engine().Find("Gone"), nullptr);
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
}

// Finger 3 is the one that presses in each case; askedFinger is the id the service is asked about,
// so the last case asks for a finger that is not down.
struct OverUiCase {
  const char* name;
  engine::Vector2 position;
  int askedFinger;
  bool expected;
};

TEST_F(PointerRoutingTest, PointerOverUiByFingerId) {
  AddImage("Panel", {0, 0, 200, 200});
  const OverUiCase cases[] = {
      {"finger over panel", {100, 100}, 3, true},
      {"finger off panel", {500, 500}, 3, false},
      {"another finger id", {100, 100}, 4, false},
  };
  for (const OverUiCase& c : cases) {
    PressFinger(3, c.position);
    StepFrames();
    EXPECT_EQ(Service().IsPointerOverUI(c.askedFinger), c.expected) << c.name;
    // The finger is lifted before the next case, so each press starts anew at its own position.
    ReleaseFinger(3);
    StepFrames(2);
  }
  EXPECT_FALSE(Service().IsPointerOverUI(3)) << "no finger touches";
}

TEST_F(PointerRoutingTest, MousePointerOverUi) {
  AddImage("Panel", {0, 0, 200, 200});
  Engine().GetInput().SetMousePosition({100, 100});
  StepFrames();
  EXPECT_TRUE(Service().IsPointerOverUI());
  Engine().GetInput().SetMousePosition({300, 300});
  StepFrames();
  EXPECT_FALSE(Service().IsPointerOverUI());
}

// The hover follows the mouse: a resting mouse keeps what it hovers, a move or a press tests it again.
TEST_F(PointerRoutingTest, HoverIsTestedAgainWhenTheMouseMovesOrPresses) {
  Image& panel = AddImage("Panel", {0, 0, 200, 200});
  auto* button = panel.Owner().AddComponent<Button>();
  Engine().GetInput().SetMousePosition({100, 100});
  StepFrames();
  EXPECT_TRUE(Service().IsHovered(*button));
  StepFrames(2);
  EXPECT_TRUE(Service().IsHovered(*button)) << "at rest";
  Engine().GetInput().SetMousePosition({300, 300});
  StepFrames();
  EXPECT_FALSE(Service().IsHovered(*button)) << "moved off";
  // The panel grows under a mouse that stays at (300, 300). The press before the next frame is
  // what makes the service notice that the mouse is over it again.
  panel.GetComponent<RectTransform>()->offsetMax = {400, 400};
  Engine().GetInput().PressMouse(0);
  StepFrames();
  EXPECT_TRUE(Service().IsHovered(*button)) << "a press tests again under the resting mouse";
  Engine().GetInput().ReleaseMouse(0);
  StepFrames();
  // The mouse still rests where the panel was, so the service must drop the destroyed element
  // although nothing moved.
  Engine().Destroy(button->Owner());
  StepFrames();
  EXPECT_FALSE(Service().IsPointerOverUI());
}

}  // namespace
}  // namespace ui::testing
