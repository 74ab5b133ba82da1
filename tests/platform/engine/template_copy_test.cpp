// Copying templates: hierarchy, component values, re-aimed references and bindings.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/event.h"
#include "platform/engine/script.h"
#include "tests/support/engine_fixture.h"

namespace {

// The smallest target for an event binding: it has no field list, so the tests can see which
// instance was called just from its count.
class Counter : public engine::Script {
 public:
  int count = 0;
  void Increment() { ++count; }
  // The string registered here is what Wiring's binding names in AddPersistent, so the two
  // spellings must stay equal. The array is static so that it outlives the call that returns it.
  engine::OperationList Operations() const override {
    static const engine::Operation kOperations[] = {engine::MakeOperation("Increment", &Counter::Increment)};
    return kOperations;
  }
};

class Wiring : public engine::Script {
 public:
  int value = 0;
  engine::Ref<engine::SceneObject> inside;
  engine::Ref<Counter> insideCounter;
  engine::Ref<engine::SceneObject> outside;
  engine::Event<Wiring> clicked;
  // -1 differs from both the default value 0 and the 42 a test sets, so a callback that never ran
  // can be told from one that ran too early.
  int valueSeenWhenCreated = -1;
  engine::SceneObject* insideSeenWhenCreated = nullptr;

  void Click() { clicked.Raise(); }
  // Named once: the copy re-aims from this list alone.
  template <class V>
  void Fields(V& v) {
    v("value", value);
    v("inside", inside);
    v("insideCounter", insideCounter);
    v("outside", outside);
    v("clicked", clicked);
  }

 protected:
  // Takes a snapshot of the fields at the moment of the callback. The test compares it after
  // Instantiate has returned, which shows that values and re-aimed references were in place before
  // this ran.
  void OnCreated() override {
    valueSeenWhenCreated = value;
    insideSeenWhenCreated = inside.Get();
  }
};

// References held in containers, nested records, a base's list and run-time state.
struct Crew {
  // Crew is no script, only a record with its own field list. The visitor reaches this reference
  // by going from Fleet's list into Crew's.
  engine::Ref<engine::SceneObject> captain;
  template <class V>
  void Fields(V& v) {
    v("captain", captain);
  }
};

class Ship : public engine::Script {
 public:
  engine::Ref<engine::SceneObject> hull;
  template <class V>
  void Fields(V& v) {
    v("hull", hull);
  }
};

// Holds references in a different shape per member: list, map value, optional, nested record,
// inherited field and run-time state. A new kind of holder the copy should support belongs here,
// in the field list and in the test below.
class Fleet : public Ship {
 public:
  std::vector<engine::Ref<engine::SceneObject>> escorts;
  std::map<int, engine::Ref<Counter>> counters;
  std::optional<engine::Ref<engine::SceneObject>> flagship;
  Crew crew;
  std::vector<std::string> names{"a"};
  std::vector<engine::Ref<engine::SceneObject>> seen;
  template <class V>
  void Fields(V& v) {
    // Fields is a template and so cannot be virtual; the base's list has to be called by hand.
    // Without this line hull would not be visited through Fleet's list.
    Ship::Fields(v);
    v("escorts", escorts);
    v("counters", counters);
    v("flagship", flagship);
    v("crew", crew);
    v("names", names);
    // The State wrapper marks the field as run-time state rather than a plain value. The test
    // expects its references to be re-aimed all the same.
    v("seen", engine::State(seen));
  }
};

class NotCopyable : public engine::Script {
 public:
  // Declaring any constructor, even a deleted one, takes away the implicit default constructor, so
  // it is asked for again here to let AddComponent build the script.
  NotCopyable() = default;
  NotCopyable(const NotCopyable&) = delete;
};

TEST(TemplateCopy, CopiesAreReAimedAtTheCopy) {
  engine::Engine engine;
  // Stays a scene object of its own and is not put under the template, so a reference to it must
  // come through the copy unchanged.
  auto& outsider = engine.CreateObject("outsider");
  auto original = engine.CreateTemplate("Card");
  original->SetTag("Player");
  original->SetLayer(5);
  original->GetTransform().SetLocalPosition({1, 2, 3});
  auto& model = engine.CreateObject("model");
  auto* counter = model.AddComponent<Counter>();
  // Build the template's inside out of a scene object moved under the template root.
  model.GetTransform().SetParent(&original->GetTransform(), false);
  model.GetTransform().SetLocalPosition({0, 1, 0});
  // Fills in one reference of each sort: to an object inside the template, to a component inside
  // it, to an object outside it, and a binding by target and operation name.
  auto* wiring = original->AddComponentWith<Wiring>([&](Wiring& w) {
    w.value = 42;
    w.inside = &model;
    w.insideCounter = counter;
    w.outside = &outsider;
    w.clicked.AddPersistent(counter, "Increment");
  });
  EXPECT_EQ(wiring->valueSeenWhenCreated, -1) << "a template's scripts get no callbacks";

  // The rotation is the identity, with w first. Read as x first it would be a half turn about X
  // and put the model at y = -1 instead of 1.
  auto& copy = engine.Instantiate(*original, {10, 0, 0}, engine::Quaternion(1, 0, 0, 0));
  EXPECT_EQ(copy.Name(), "Card(Clone)");
  EXPECT_EQ(copy.Tag(), "Player");
  EXPECT_EQ(copy.Layer(), 5);
  ASSERT_EQ(copy.GetTransform().ChildCount(), 1);
  engine::SceneObject& copiedModel = copy.GetTransform().GetChild(0).Owner();
  EXPECT_EQ(copiedModel.Name(), "model") << "only the root's name changes";
  // The position passed to Instantiate replaces the template root's own {1, 2, 3}: {10, 0, 0} plus
  // the model's local {0, 1, 0} gives {10, 1, 0}.
  EXPECT_EQ(copiedModel.GetTransform().Position(), engine::Vector3(10, 1, 0));

  auto* copiedWiring = copy.GetComponent<Wiring>();
  ASSERT_NE(copiedWiring, nullptr);
  EXPECT_NE(copiedWiring, wiring);
  EXPECT_EQ(copiedWiring->valueSeenWhenCreated, 42) << "created sees the template's values";
  EXPECT_EQ(copiedWiring->insideSeenWhenCreated, &copiedModel) << "and references already re-aimed";
  EXPECT_EQ(copiedWiring->inside.Get(), &copiedModel);
  // A reference to a component lands on the component of the copied object, not just on the
  // object.
  EXPECT_EQ(copiedWiring->insideCounter.Get(), copiedModel.GetComponent<Counter>());
  EXPECT_EQ(copiedWiring->outside.Get(), &outsider) << "references outside the template are kept";
  EXPECT_EQ(wiring->inside.Get(), &model) << "the template is untouched";

  copiedWiring->Click();
  EXPECT_EQ(copiedModel.GetComponent<Counter>()->count, 1) << "the binding was re-aimed at the copy";
  EXPECT_EQ(counter->count, 0);
}

TEST(TemplateCopy, EveryReferenceOfTheFieldListIsReAimed) {
  engine::Engine engine;
  auto original = engine.CreateTemplate("Fleet");
  auto& inside = engine.CreateObject("inside");
  auto* counter = inside.AddComponent<Counter>();
  inside.GetTransform().SetParent(&original->GetTransform(), false);
  auto& outsider = engine.CreateObject("outsider");
  original->AddComponentWith<Fleet>([&](Fleet& f) {
    f.hull = &inside;
    // One entry points inside the template and one outside, so each element has to be judged by
    // itself: the first is re-aimed, the second kept.
    f.escorts = {&inside, &outsider};
    f.counters[3] = counter;
    f.flagship = engine::Ref<engine::SceneObject>(&inside);
    f.crew.captain = &inside;
    f.seen = {&inside};
  });

  auto& copy = engine.Instantiate(*original);
  engine::SceneObject* copiedInside = &copy.GetTransform().GetChild(0).Owner();
  const Fleet& fleet = *copy.GetComponent<Fleet>();
  EXPECT_EQ(fleet.hull.Get(), copiedInside) << "the base's list";
  EXPECT_EQ(fleet.escorts[0].Get(), copiedInside);
  EXPECT_EQ(fleet.escorts[1].Get(), &outsider);
  EXPECT_EQ(fleet.counters.at(3).Get(), copiedInside->GetComponent<Counter>());
  EXPECT_EQ(fleet.flagship->Get(), copiedInside);
  EXPECT_EQ(fleet.crew.captain.Get(), copiedInside);
  EXPECT_EQ(fleet.seen[0].Get(), copiedInside) << "run-time state is re-aimed too";
  EXPECT_EQ(fleet.names, std::vector<std::string>{"a"});
}

// Without a position argument the copy keeps the template's local {1, 0, 0}. Under a parent at {0,
// 5, 0} that makes the world position {1, 5, 0}.
TEST(TemplateCopy, UnderAParentKeepsLocalValues) {
  engine::Engine engine;
  auto original = engine.CreateTemplate("T");
  original->GetTransform().SetLocalPosition({1, 0, 0});
  auto& parent = engine.CreateObject("parent");
  parent.GetTransform().SetPosition({0, 5, 0});
  auto& copy = engine.Instantiate(*original, &parent.GetTransform());
  EXPECT_EQ(copy.GetTransform().Parent(), &parent.GetTransform());
  EXPECT_EQ(copy.GetTransform().Position(), engine::Vector3(1, 5, 0));
  EXPECT_EQ(engine.Find("parent/T(Clone)"), &copy);
}

// The deleted copy constructor does not stop the code from compiling; the error comes at run time
// from Instantiate. Its text must name both the script class and the object, so that the culprit
// can be found.
TEST(TemplateCopy, AComponentThatCannotBeCopiedIsAClearError) {
  engine::Engine engine;
  auto original = engine.CreateTemplate("T");
  original->AddComponent<NotCopyable>();
  try {
    engine.Instantiate(*original);
    FAIL() << "expected an error";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("NotCopyable"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("'T'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(engine.Find("T(Clone)"), nullptr) << "nothing half-made is left in the scene";
}

// The source is a live object here, not a template. Passing a component copies the whole object
// that owns it, hence the owner's new name, and the result is the counterpart of the component
// passed in.
TEST(TemplateCopy, CopyingAComponentReturnsTheMatchingComponentOfTheCopy) {
  engine::Engine engine;
  auto& live = engine.CreateObject("live");
  live.AddComponent<Counter>();
  auto* wiring = live.AddComponentWith<Wiring>([](Wiring& w) { w.value = 7; });
  Wiring& copy = engine.Instantiate(*wiring);
  EXPECT_EQ(copy.value, 7);
  EXPECT_EQ(copy.Owner().Name(), "live(Clone)");
}

}  // namespace
