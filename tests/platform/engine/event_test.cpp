// Multicast events: order, removal while raising, persistent bindings.

#include "platform/engine/event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"

namespace {

using ::testing::ElementsAre;

TEST(Event, HandlersRunInOrderOfAdding) {
  engine::Event<int> event;
  std::vector<std::string> calls;
  event.Raise(1);  // no handler: nothing happens
  event.Add([&](int v) { calls.push_back("a" + std::to_string(v)); });
  event.Add([&](int v) { calls.push_back("b" + std::to_string(v)); });
  event.Raise(2);
  EXPECT_THAT(calls, ElementsAre("a2", "b2"));
}

TEST(Event, RemovalWhileRaisingIsSafe) {
  engine::Event<> event;
  std::vector<std::string> calls;
  engine::EventToken self = 0, later = 0;
  event.Add([&] { calls.push_back("first"); });
  self = event.Add([&] {
    calls.push_back("removes itself and the next");
    event.Remove(self);
    event.Remove(later);
  });
  later = event.Add([&] { calls.push_back("removed before it ran"); });
  event.Add([&] {
    calls.push_back("adds one");
    event.Add([&] { calls.push_back("added while raising"); });
  });
  event.Raise();
  EXPECT_THAT(calls, ElementsAre("first", "removes itself and the next", "adds one"));
  calls.clear();
  event.Raise();
  EXPECT_THAT(calls, ElementsAre("first", "adds one", "added while raising"));
  EXPECT_EQ(event.HandlerCount(), 4u);
}

TEST(Event, CopiesKeepBindingsButNotRunTimeHandlers) {
  engine::Event<> event;
  int runs = 0;
  event.Add([&] { ++runs; });
  event.AddPersistent(nullptr, "Anything");
  engine::Event<> copy = event;
  copy.Raise();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(copy.PersistentCalls().size(), 1u);
  EXPECT_EQ(copy.HandlerCount(), 0u);
}

class Target : public engine::Script {
 public:
  std::vector<std::string> calls;
  void Ping() { calls.push_back("Ping"); }
  void SetFlag(bool on) { calls.push_back(on ? "on" : "off"); }
  void Show(const std::string& text) { calls.push_back("Show " + text); }
  engine::OperationList Operations() const override {
    static const std::array<engine::Operation, 3> kOps{engine::MakeOperation("Ping", &Target::Ping),
                                                       engine::MakeOperation("SetFlag", &Target::SetFlag),
                                                       engine::MakeOperation("Show", &Target::Show)};
    return kOps;
  }
};

TEST(Event, PersistentBindingsRunBeforeHandlersWithFixedOrEventArguments) {
  engine::Engine engine;
  auto& object = engine.CreateObject("o");
  auto* target = object.AddComponent<Target>();
  engine::Event<bool> toggled;
  toggled.AddPersistent(target, "Ping");
  toggled.AddPersistentDynamic(target, "SetFlag");
  toggled.AddPersistent(target, "Show", std::string("fixed"));
  toggled.Add([&](bool) { target->calls.push_back("handler"); });
  toggled.Raise(true);
  EXPECT_THAT(target->calls, ElementsAre("Ping", "on", "Show fixed", "handler"));

  target->calls.clear();
  toggled.AddPersistent(target, "Missing");
  EXPECT_THROW(toggled.Raise(false), engine::OperationError);

  engine::Event<> wrongType;
  wrongType.AddPersistent(target, "SetFlag", std::string("not a bool"));
  EXPECT_THROW(wrongType.Raise(), engine::OperationError);
}

TEST(Event, BindingsToADestroyedTargetAreSkipped) {
  engine::Engine engine;
  auto& object = engine.CreateObject("o");
  auto* target = object.AddComponent<Target>();
  engine::Event<> event;
  event.AddPersistent(target, "Ping");
  engine.Destroy(object);
  engine.Step(0.02f);
  EXPECT_NO_THROW(event.Raise());
}

TEST(Event, SceneObjectsTakeSetActive) {
  engine::Engine engine;
  auto& panel = engine.CreateObject("panel");
  engine::Event<> close;
  close.AddPersistent(&panel, "SetActive", false);
  close.Raise();
  EXPECT_FALSE(panel.ActiveSelf());
}

}  // namespace
