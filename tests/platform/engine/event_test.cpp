// Multicast events: only the owner raises; connections disconnect when they go; handlers bound to an
// object are dropped once it is destroyed; one throwing handler does not stop the others; persistent
// bindings.

#include "platform/engine/event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Owns an event and raises it, as a script raises its own events.
template <class... Args>
struct Emitter {
  // The first template argument names the owner, the one type allowed to call Raise on the event;
  // the remaining ones are the argument types its handlers receive.
  engine::Event<Emitter, Args...> event;
  void Raise(Args... args) { event.Raise(args...); }
};

// Checked from outside any owner, so an inaccessible Raise makes the requirement false instead of
// stopping the build. It is tried with Emitter<>, whose event takes no arguments, so the call has
// the right number of them and access is what decides.
template <class E>
concept RaisableFromOutside = requires(E e) {
  e.Raise();
};
static_assert(!RaisableFromOutside<engine::Event<Emitter<>>>, "only the owner raises an event");

TEST(Event, HandlersRunInOrderOfConnecting) {
  Emitter<int> owner;
  std::vector<std::string> calls;
  owner.Raise(1);  // no handler: nothing happens
  // The returned connection has to be kept in a variable: it disconnects its handler when
  // destroyed, so a discarded one would leave nothing to run.
  const auto a = owner.event.Connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
  const auto b = owner.event.Connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
  owner.Raise(2);
  EXPECT_THAT(calls, ElementsAre("a2", "b2"));
}

TEST(Event, DisconnectingAndConnectingWhileRaisingIsSafe) {
  Emitter<> owner;
  std::vector<std::string> calls;
  // Declared ahead of the handlers because the lambdas capture them by reference and use them
  // during the raise, after they have been assigned.
  engine::Connection self, later, added;
  const auto first = owner.event.Connect([&] { calls.push_back("first"); });
  self = owner.event.Connect([&] {
    calls.push_back("disconnects itself and the next");
    self.Disconnect();
    later.Disconnect();
  });
  later = owner.event.Connect([&] { calls.push_back("disconnected before it ran"); });
  const auto adder = owner.event.Connect([&] {
    calls.push_back("connects one");
    // The Connected() check keeps the second raise from adding yet another handler, which would
    // change the count at the end.
    if (!added.Connected()) added = owner.event.Connect([&] { calls.push_back("connected while raising"); });
  });
  // In the first raise `later` is cut off before its turn comes, and the handler connected on the
  // way waits for the next raise. Three handlers are left afterwards: `first`, `adder` and
  // `added`.
  owner.Raise();
  EXPECT_THAT(calls, ElementsAre("first", "disconnects itself and the next", "connects one"));
  calls.clear();
  owner.Raise();
  EXPECT_THAT(calls, ElementsAre("first", "connects one", "connected while raising"));
  EXPECT_EQ(owner.event.HandlerCount(), 3u);
}

TEST(Event, AConnectionDisconnectsWhenItGoesAndMayOutliveItsEvent) {
  int runs = 0;
  // Held in an optional so that the event can be destroyed by reset() while `taker`, declared
  // later in the same scope, is still alive.
  std::optional<Emitter<>> owner(std::in_place);
  {
    const auto scoped = owner->event.Connect([&] { ++runs; });
    owner->Raise();
  }
  owner->Raise();
  EXPECT_EQ(runs, 1) << "the handler went with its connection";

  engine::Connection moved = owner->event.Connect([&] { ++runs; });
  engine::Connection taker = std::move(moved);
  EXPECT_FALSE(moved.Connected());
  owner->Raise();
  EXPECT_EQ(runs, 2) << "a moved connection keeps its handler";
  // The new handler adds 10 so that the two can be told apart: 2 + 10 = 12, whereas a surviving
  // old handler would have made it 13.
  taker = owner->event.Connect([&] { runs += 10; });
  owner->Raise();
  EXPECT_EQ(runs, 12) << "assigning over a connection disconnects the old handler";

  owner.reset();
  EXPECT_FALSE(taker.Connected());
  taker.Disconnect();  // the event is gone: nothing to do, nothing to crash
}

TEST(Event, CopiesKeepBindingsButNotRunTimeHandlers) {
  Emitter<> owner;
  int runs = 0;
  const auto connection = owner.event.Connect([&] { ++runs; });
  // A binding with a null target is enough here: raising the copy passes over it without an error,
  // and it can still be counted.
  owner.event.AddPersistent(nullptr, "Anything");
  Emitter<> copy = owner;
  copy.Raise();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(copy.event.PersistentCalls().size(), 1u);
  EXPECT_EQ(copy.event.HandlerCount(), 0u);
}

class Target : public engine::Script {
 public:
  std::vector<std::string> calls;
  void Ping() { calls.push_back("Ping"); }
  void SetFlag(bool on) { calls.push_back(on ? "on" : "off"); }
  void Show(const std::string& text) { calls.push_back("Show " + text); }
  // The table links the names stored in persistent bindings to the methods. A binding is looked up
  // by this text when the event is raised, so renaming an entry breaks the bindings that use the
  // old name.
  engine::OperationList Operations() const override {
    static const engine::Operation kOperations[] = {engine::MakeOperation("Ping", &Target::Ping),
                                                    engine::MakeOperation("SetFlag", &Target::SetFlag),
                                                    engine::MakeOperation("Show", &Target::Show)};
    return kOperations;
  }
};

TEST(Event, AHandlerBoundToAnObjectIsDroppedOnceTheObjectIsDestroyed) {
  engine::Engine engine;
  auto& object = engine.CreateObject("listener");
  auto* listener = object.AddComponent<Target>();
  Emitter<> owner;
  int calls = 0;
  // No connection is kept here, unlike with the plain handlers above: a handler bound to an object
  // lives as long as that object or until Disconnect is called with it.
  owner.event.Connect(*listener, [&] { ++calls; });
  owner.Raise();
  EXPECT_EQ(calls, 1);
  engine.Destroy(object);
  owner.Raise();
  EXPECT_EQ(calls, 2) << "until the end of the frame the object lives";
  // The end of this step is when the object really goes. The next raise then skips its handler,
  // and the count falls to 0.
  engine.Step(0.02f);
  owner.Raise();
  EXPECT_EQ(calls, 2) << "a destroyed listener's handler is skipped";
  EXPECT_EQ(owner.event.HandlerCount(), 0u);

  auto& other = engine.CreateObject("other");
  owner.event.Connect(other, [&] { ++calls; });
  owner.event.Disconnect(other);
  owner.Raise();
  EXPECT_EQ(calls, 2) << "a bound handler can be disconnected by its object";
}

// Raises its event every frame, then notes that it went on.
class Raiser : public engine::Script {
 public:
  engine::Event<Raiser> Ticked;
  int framesDone = 0;

 protected:
  void OnFrame() override {
    Ticked.Raise();
    // Reached only if Raise returns normally, so the count shows whether a handler's exception got
    // through to this callback.
    ++framesDone;
  }
};

TEST(Event, EveryHandlerRunsWhenOneThrows) {
  // Inside a frame the error goes to the log and the raising callback goes on.
  engine::Engine engine;
  std::vector<engine::LogEntry> errors;
  engine.GetLog().AddListener([&](const std::string& text, const std::string& stack, engine::LogLevel level) {
    if (level == engine::LogLevel::Error) errors.push_back({level, text, stack});
  });
  auto* raiser = engine.CreateObject("raiser").AddComponent<Raiser>();
  std::vector<std::string> calls;
  // Connected first, so that "b" in the list of calls proves the raise carried on past the
  // exception.
  const auto a = raiser->Ticked.Connect([&] {
    calls.push_back("a");
    throw std::runtime_error("handler a failed");
  });
  const auto b = raiser->Ticked.Connect([&] { calls.push_back("b"); });
  engine.Step(0.02f);
  EXPECT_THAT(calls, ElementsAre("a", "b"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "handler a failed");
  EXPECT_EQ(errors[0].stackTrace, "handler a failed");
  EXPECT_EQ(raiser->framesDone, 1) << "the raise inside the frame went on after the error";

  // Outside every frame, the first error reaches the caller once every handler ran.
  Emitter<> owner;
  calls.clear();
  const auto c = owner.event.Connect([&] { throw std::runtime_error("first"); });
  const auto d = owner.event.Connect([&] { throw std::runtime_error("second"); });
  const auto e = owner.event.Connect([&] { calls.push_back("e"); });
  // Two handlers throw, but only the first exception can reach the caller; the second is not the
  // one seen. It is thrown after the last handler, which is why "e" has been recorded.
  EXPECT_THAT([&] { owner.Raise(); }, ::testing::ThrowsMessage<std::runtime_error>("first"));
  EXPECT_THAT(calls, ElementsAre("e"));
}

TEST(Event, PersistentBindingsRunBeforeHandlersWithFixedOrEventArguments) {
  engine::Engine engine;
  auto& object = engine.CreateObject("o");
  auto* target = object.AddComponent<Target>();
  Emitter<bool> toggled;
  toggled.event.AddPersistent(target, "Ping");
  // The dynamic form passes on the event's own argument, so Raise(true) records "on" and
  // Raise(false) "off". The plain form ignores that argument: Ping gets none and Show gets the
  // text stored with the binding.
  toggled.event.AddPersistentDynamic(target, "SetFlag");
  toggled.event.AddPersistent(target, "Show", std::string("fixed"));
  const auto handler = toggled.event.Connect([&](bool) { target->calls.push_back("handler"); });
  toggled.Raise(true);
  EXPECT_THAT(target->calls, ElementsAre("Ping", "on", "Show fixed", "handler"));

  target->calls.clear();
  // Adding a binding to an unknown operation is accepted; the name is looked up at the raise. The
  // error comes out after the other bindings and the handler have run.
  toggled.event.AddPersistent(target, "Missing");
  EXPECT_THAT([&] { toggled.Raise(false); },
              ::testing::ThrowsMessage<engine::OperationError>(HasSubstr("has no operation 'Missing'")));
  EXPECT_THAT(target->calls, ElementsAre("Ping", "off", "Show fixed", "handler"))
      << "a broken binding stops nothing else";

  Emitter<> wrongType;
  // The argument's type is likewise compared with the operation's parameter when the event is
  // raised, not when the binding is added.
  wrongType.event.AddPersistent(target, "SetFlag", std::string("not a bool"));
  EXPECT_THAT([&] { wrongType.Raise(); },
              ::testing::ThrowsMessage<engine::OperationError>(
                  ::testing::HasSubstr("operation 'SetFlag' got an argument of the wrong type")));
}

TEST(Event, BindingsToADestroyedTargetAreSkipped) {
  engine::Engine engine;
  auto& object = engine.CreateObject("o");
  auto* target = object.AddComponent<Target>();
  Emitter<> owner;
  owner.event.AddPersistent(target, "Ping");
  // The binding still holds the pointer it was given, so the raise has to notice that the target
  // has gone instead of calling through it.
  engine.Destroy(object);
  engine.Step(0.02f);
  EXPECT_NO_THROW(owner.Raise());
}

TEST(Event, SceneObjectsTakeSetActive) {
  engine::Engine engine;
  auto& panel = engine.CreateObject("panel");
  Emitter<> close;
  // The target is the scene object itself, not one of its components: SetActive is an operation
  // every scene object offers without a table written by the test.
  close.event.AddPersistent(&panel, "SetActive", false);
  close.Raise();
  EXPECT_FALSE(panel.ActiveSelf());
}

}  // namespace
