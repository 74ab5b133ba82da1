// Callback order, deferred destruction and handles of scene objects and scripts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Writes every callback it gets, tagged with its name, into a shared journal.
class Recorder : public engine::Script {
 public:
  // Not owned; while it is null, events are not written but onEvent still runs.
  std::vector<std::string>* journal = nullptr;
  std::string tag = "r";
  // Lets a test act from inside a callback, for example to add, destroy or throw.
  std::function<void(Recorder&, const std::string&)> onEvent;

 protected:
  void OnCreated() override { Note("created"); }
  void OnEnabled() override { Note("enabled"); }
  void OnBeforeFirstFrame() override { Note("first"); }
  void OnFrame() override { Note("frame"); }
  void OnLateFrame() override { Note("late"); }
  void OnGui() override { Note("gui"); }
  void OnDisabled() override { Note("disabled"); }
  void OnDestroyed() override { Note("destroyed"); }
  void OnAppQuit() override { Note("quit"); }

 private:
  // The journal is written before the hook runs. Whatever the hook causes is therefore listed
  // after its own event, and an event whose hook throws is still recorded.
  void Note(const std::string& what) {
    if (journal) journal->push_back(tag + ":" + what);
    if (onEvent) onEvent(*this, what);
  }
};

class LifecycleTest : public armod::testing::EngineTest {
 protected:
  // The setup function runs before the script's first callback, so the journal and tag are in
  // place for "created", and a script set to disabled here never sees "enabled" on being added.
  // The returned reference is good until the destroy pass removes the script.
  Recorder& AddRecorder(engine::SceneObject& object, std::string tag, bool enabled = true) {
    return *object.AddComponentWith<Recorder>([&](Recorder& r) {
      r.journal = &journal_;
      r.tag = std::move(tag);
      r.SetEnabled(enabled);
    });
  }
  // Empties the journal as it returns it, so each check sees only the events since the previous
  // call.
  std::vector<std::string> Take() { return std::exchange(journal_, {}); }

  std::vector<std::string> journal_;
};

TEST_F(LifecycleTest, CallbacksFollowTheFrameOrder) {
  auto& object = Engine().CreateObject("a");
  AddRecorder(object, "r");
  // Both callbacks run inside the call that adds the script, before any frame has been stepped.
  EXPECT_THAT(Take(), ElementsAre("r:created", "r:enabled"));
  StepFrames();
  EXPECT_THAT(Take(), ElementsAre("r:first", "r:frame", "r:late", "r:gui"));
  StepFrames();
  EXPECT_THAT(Take(), ElementsAre("r:frame", "r:late", "r:gui"));
  Engine().Destroy(object);
  EXPECT_TRUE(Take().empty()) << "destruction waits for the end of the frame";
  StepFrames();
  // The object still lives through the whole frame in which it dies: its frame, late and gui
  // callbacks come first, then the destroy pass.
  EXPECT_THAT(Take(), ElementsAre("r:frame", "r:late", "r:gui", "r:disabled", "r:destroyed"));
}

TEST_F(LifecycleTest, ActivationAndEnablingTable) {
  struct Case {
    const char* name;
    bool objectActive;
    bool scriptEnabled;
    std::vector<std::string> onAdd;
    std::vector<std::string> onFirstFrame;
  };
  // Creation depends on the object being active, not on the script being enabled: a disabled
  // script on an active object gets "created" and nothing more, while an inactive object holds
  // back even that.
  const std::vector<Case> cases = {
      {"active object, enabled script",
       true,
       true,
       {"r:created", "r:enabled"},
       {"r:first", "r:frame", "r:late", "r:gui"}},
      {"active object, disabled script", true, false, {"r:created"}, {}},
      {"inactive object, enabled script", false, true, {}, {}},
      {"inactive object, disabled script", false, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& object = Engine().CreateObject(c.name);
    object.SetActive(c.objectActive);
    AddRecorder(object, "r", c.scriptEnabled);
    EXPECT_THAT(Take(), ElementsAreArray(c.onAdd));
    StepFrames();
    EXPECT_THAT(Take(), ElementsAreArray(c.onFirstFrame));
    Engine().Destroy(object);
    // Destruction needs a frame to take effect. Without this step and the Take after it, the old
    // script would add its events to the next case.
    StepFrames();
    Take();
  }
}

TEST_F(LifecycleTest, CreatedRunsOnceWhenTheObjectFirstBecomesActive) {
  auto& object = Engine().CreateObject("a");
  object.SetActive(false);
  AddRecorder(object, "r");
  object.SetActive(true);
  object.SetActive(false);
  object.SetActive(true);
  // The journal was not emptied in between, so this is the full history: the second activation
  // brings "enabled" again but no second "created".
  EXPECT_THAT(Take(), ElementsAre("r:created", "r:enabled", "r:disabled", "r:enabled"));
}

TEST_F(LifecycleTest, ParentDeactivationDisablesTheSubtreeInHierarchyOrder) {
  auto& parent = Engine().CreateObject("parent");
  auto& child = Engine().CreateObject("child", &parent.GetTransform());
  AddRecorder(parent, "p");
  AddRecorder(child, "c");
  Take();
  parent.SetActive(false);
  // The child is inactive only through its parent; its own flag stays set, which is why
  // reactivating the parent brings it back without touching the child.
  EXPECT_FALSE(child.ActiveInHierarchy());
  EXPECT_TRUE(child.ActiveSelf());
  parent.SetActive(true);
  // The parent comes before the child in both directions; disabling does not run in reverse order.
  EXPECT_THAT(Take(), ElementsAre("p:disabled", "c:disabled", "p:enabled", "c:enabled"));
}

// An object made under a parent is placed there at once: in its parent's scene, or in none under a
// template, and active in its hierarchy as its parent is.
TEST_F(LifecycleTest, AnObjectMadeUnderAParentTakesItsSceneAndActivation) {
  auto& inactive = Engine().CreateObject("inactive");
  inactive.SetActive(false);
  // The test owns the template through this pointer and must keep it alive while children are
  // attached to it.
  std::unique_ptr<engine::SceneObject> made = Engine().CreateTemplate("template");
  struct Case {
    const char* name;
    engine::SceneObject& parent;
    bool active;
  };
  for (const Case& c :
       {Case{"under an inactive object", inactive, false}, Case{"under a template", *made, true}}) {
    auto& child = Engine().CreateObject("child", &c.parent.GetTransform());
    EXPECT_EQ(child.GetTransform().Parent(), &c.parent.GetTransform()) << c.name;
    EXPECT_EQ(child.GetScene(), c.parent.GetScene()) << c.name;
    EXPECT_EQ(child.ActiveInHierarchy(), c.active) << c.name;
    EXPECT_TRUE(child.ActiveSelf()) << c.name;
    // A new child goes to the end of its parent's list.
    EXPECT_EQ(c.parent.Children().back().get(), &child) << c.name;
  }
  // The script is added while the parent is inactive, so its callbacks wait. They arrive together
  // once the parent is activated, although the object's own flag was set from the start.
  auto& recorded = Engine().CreateObject("recorded", &inactive.GetTransform());
  AddRecorder(recorded, "r");
  inactive.SetActive(true);
  EXPECT_TRUE(recorded.ActiveInHierarchy());
  EXPECT_THAT(Take(), ElementsAre("r:created", "r:enabled"));
}

TEST_F(LifecycleTest, ScriptAddedDuringAFrameStartsAtTheNextFramesFirstStep) {
  auto& object = Engine().CreateObject("a");
  auto& spawner = AddRecorder(object, "s");
  spawner.onEvent = [&](Recorder&, const std::string& what) {
    // The frame count limits this to the first frame; otherwise every frame would add another
    // script.
    if (what == "frame" && Engine().Time().frameCount == 1) AddRecorder(object, "late-comer");
  };
  StepFrames();
  // The newcomer is created and enabled at once, between the spawner's frame and late callbacks,
  // but it gets no late or gui callback in this frame.
  EXPECT_THAT(Take(), ElementsAre("s:created", "s:enabled", "s:first", "s:frame", "late-comer:created",
                                  "late-comer:enabled", "s:late", "s:gui"));
  StepFrames();
  // Its "first" runs before any script's frame callback, ahead of the older spawner's. From then
  // on it takes its turn after the spawner in each step.
  EXPECT_THAT(Take(), ElementsAre("late-comer:first", "s:frame", "late-comer:frame", "s:late",
                                  "late-comer:late", "s:gui", "late-comer:gui"));
}

TEST_F(LifecycleTest, DisabledScriptGetsFirstFrameOnlyOnceEnabled) {
  auto& object = Engine().CreateObject("a");
  auto& r = AddRecorder(object, "r", false);
  // Two frames go by while the script is disabled; they must neither deliver "first" nor use it
  // up.
  StepFrames(2);
  r.SetEnabled(true);
  StepFrames();
  EXPECT_THAT(Take(), ElementsAre("r:created", "r:enabled", "r:first", "r:frame", "r:late", "r:gui"));
}

TEST_F(LifecycleTest, HandlesResolveUntilTheDestructionPassThenReadAbsent) {
  auto& object = Engine().CreateObject("target");
  auto& r = AddRecorder(object, "r");
  // Both handles are taken before the request, so the checks show the same handles changing from
  // present to absent.
  engine::Ref<engine::SceneObject> objectRef(&object);
  engine::Ref<Recorder> scriptRef(&r);
  Engine().Destroy(object);
  Engine().Destroy(object);  // a second request does nothing
  EXPECT_TRUE(objectRef);
  EXPECT_EQ(Engine().Find("target"), &object) << "an object pending destruction is still found";
  StepFrames();
  EXPECT_FALSE(objectRef);
  // The script was never destroyed by name; its handle goes absent because its object was.
  EXPECT_FALSE(scriptRef);
  EXPECT_EQ(objectRef.Get(), nullptr);
  EXPECT_EQ(Engine().Find("target"), nullptr);
  // Two requests were made, yet the callback ran once.
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "r:destroyed"), 1);
}

TEST_F(LifecycleTest, DestructionDisablesTheWholeBatchThenDestroysChildrenBeforeParents) {
  auto& a = Engine().CreateObject("a");
  auto& child = Engine().CreateObject("child", &a.GetTransform());
  auto& b = Engine().CreateObject("b");
  AddRecorder(a, "a");
  AddRecorder(child, "child");
  AddRecorder(b, "b");
  Take();
  Engine().Destroy(a);
  Engine().Destroy(b);
  StepFrames();
  std::vector<std::string> ends;
  // The objects still run their normal callbacks in this frame, so only the two ending events are
  // kept for comparison.
  for (const auto& line : Take()) {
    if (line.ends_with("disabled") || line.ends_with("destroyed")) ends.push_back(line);
  }
  // The pass has two phases. All scripts in the batch are disabled first, parents before children,
  // and only then are objects destroyed, children before parents. A script's disabled callback can
  // therefore still reach the other objects of the batch.
  EXPECT_THAT(ends, ElementsAre("a:disabled", "child:disabled", "b:disabled", "child:destroyed",
                                "a:destroyed", "b:destroyed"));
}

TEST_F(LifecycleTest, RequestsMadeByDestructionCallbacksJoinThePass) {
  auto& a = Engine().CreateObject("a");
  auto& b = Engine().CreateObject("b");
  auto& ra = AddRecorder(a, "a");
  AddRecorder(b, "b");
  ra.onEvent = [&](Recorder&, const std::string& what) {
    // This request is made while the destroy pass is already running, since destroying a is what
    // triggers the callback.
    if (what == "disabled") Engine().Destroy(b);
  };
  Take();
  Engine().Destroy(a);
  StepFrames();
  EXPECT_EQ(Engine().Find("b"), nullptr);
  std::vector<std::string> ends;
  for (const auto& line : Take()) {
    if (line.ends_with("disabled") || line.ends_with("destroyed")) ends.push_back(line);
  }
  // The late request is honoured in the same pass and still gets the phase order: b is disabled
  // before a is destroyed, exactly as if both had been requested together.
  EXPECT_THAT(ends, ElementsAre("a:disabled", "b:disabled", "a:destroyed", "b:destroyed"));
}

// Tries to change the tree from its disabled callback, as a parent that rescues its child might.
class TreeChanger : public engine::Script {
 public:
  std::function<void(TreeChanger&)> change;

 protected:
  // Runs on deactivation as well as on destruction, so one script can try its change in either
  // pass.
  void OnDisabled() override {
    if (change) change(*this);
  }
};

TEST_F(LifecycleTest, TheDestroyPassLocksTheTreeAndNamesTheDeferredWay) {
  struct Case {
    std::string operation;
    std::function<void(TreeChanger&, engine::SceneObject& live)> change;
  };
  // Each operation is tried from the parent's disabled callback. The name doubles as the start of
  // the expected log message.
  const std::vector<Case> cases = {
      {"SetParent",
       [](TreeChanger& s, engine::SceneObject& live) {
         s.GetTransform().GetChild(0).SetParent(&live.GetTransform());
       }},
      {"AddComponent", [](TreeChanger& s, engine::SceneObject&) { s.Owner().AddComponent<Recorder>(); }},
      {"Instantiate", [](TreeChanger& s, engine::SceneObject&) { s.GetEngine().Instantiate(s.Owner()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    ClearLogged();
    auto& parent = Engine().CreateObject("parent");
    // A handle instead of a reference, because the child is gone after the frame and must still be
    // asked about.
    engine::Ref<engine::SceneObject> child(&Engine().CreateObject("child", &parent.GetTransform()));
    auto& live = Engine().CreateObject("live");
    parent.AddComponentWith<TreeChanger>(
        [&](TreeChanger& s) { s.change = [&, c](TreeChanger& self) { c.change(self, live); }; });
    Engine().Destroy(parent);
    StepFrames();
    EXPECT_FALSE(child) << "the child went with its parent";
    EXPECT_EQ(live.GetTransform().ChildCount(), 0);
    EXPECT_EQ(Engine().Find("parent(Clone)"), nullptr);
    // A refused change is logged once and has no other effect. The message names the object being
    // changed: the child for SetParent, and the parent for the other two.
    EXPECT_THAT(LoggedTexts(engine::LogLevel::Error),
                ElementsAre(c.operation + ": the object tree is locked during the destroy pass ('" +
                            (c.operation == "SetParent" ? "child" : "parent") +
                            "'); do it from engine.Defer(...), which runs at the start of the next frame"));
    // Cleared away so that Find and the child count in the next case do not meet leftovers with
    // the same name.
    Engine().Destroy(live);
    StepFrames();
  }
}

TEST_F(LifecycleTest, ADeferredChangeRunsAtTheStartOfTheNextFrame) {
  auto& parent = Engine().CreateObject("parent");
  auto& child = Engine().CreateObject("child");
  auto& other = Engine().CreateObject("other", &parent.GetTransform());
  std::vector<bool> lockedInCallback;
  other.AddComponentWith<TreeChanger>([&](TreeChanger& s) {
    s.change = [&](TreeChanger& self) {
      lockedInCallback.push_back(self.GetEngine().TreeLocked());
      // The function runs after the callback has returned, so it may refer only to objects that
      // outlive it; child and parent are locals of the test, and the script itself is not used.
      self.GetEngine().Defer([&] { child.GetTransform().SetParent(&parent.GetTransform()); });
    };
  });
  // Deactivating the object runs the script's disabled callback, which queues the move while the
  // tree is locked.
  other.SetActive(false);
  EXPECT_EQ(parent.GetTransform().ChildCount(), 1) << "nothing moved during the activation pass";
  StepFrames();
  // The two children are the original one and the object moved by the deferred change.
  EXPECT_EQ(parent.GetTransform().ChildCount(), 2);
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
  EXPECT_EQ(lockedInCallback, std::vector<bool>{true}) << "the activation pass says it holds the tree";
  EXPECT_FALSE(Engine().TreeLocked());
  // The script must be enabled again first, because one that is already disabled gets no further
  // disabled callback when it is destroyed.
  other.SetActive(true);
  Engine().Destroy(other);
  StepFrames();
  EXPECT_EQ(lockedInCallback, (std::vector<bool>{true, true})) << "and so does the destroy pass";
}

TEST_F(LifecycleTest, DestroyingOneScriptLeavesItsObject) {
  auto& object = Engine().CreateObject("a");
  auto& r = AddRecorder(object, "r");
  Engine().Destroy(r);
  StepFrames();
  EXPECT_EQ(object.GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(Engine().Find("a"), &object);
  // Nothing was taken earlier, so this is the script's whole life. It still runs one full frame
  // after the request, and the object remains when it ends.
  EXPECT_THAT(Take(), ElementsAre("r:created", "r:enabled", "r:first", "r:frame", "r:late", "r:gui",
                                  "r:disabled", "r:destroyed"));
}

TEST_F(LifecycleTest, AnExceptionEndsOnlyThatCallback) {
  auto& object = Engine().CreateObject("a");
  auto& thrower = AddRecorder(object, "t");
  AddRecorder(object, "next");
  thrower.onEvent = [](Recorder&, const std::string& what) {
    if (what == "frame") throw std::runtime_error("boom in frame");
  };
  Take();
  StepFrames();
  // The throw costs the script only the rest of that one callback. The next script still gets its
  // frame, and the thrower itself goes on to late and gui.
  EXPECT_THAT(Take(), ElementsAre("t:first", "next:first", "t:frame", "next:frame", "t:late", "next:late",
                                  "t:gui", "next:gui"));
  // Stops the test here if nothing was logged, since back() on an empty list is undefined.
  ASSERT_FALSE(Logged().empty());
  EXPECT_EQ(Logged().back().level, engine::LogLevel::Error);
  EXPECT_EQ(Logged().back().text, "boom in frame");
  EXPECT_EQ(Logged().back().stackTrace, "boom in frame");
}

TEST_F(LifecycleTest, ShutdownRunsAppQuitThenDestroysEverything) {
  auto& object = Engine().CreateObject("a");
  AddRecorder(object, "r");
  // Marks the object to survive scene loads, so the test shows that shutdown destroys such objects
  // too.
  Engine().KeepAcrossLoads(object);
  StepFrames();
  Take();
  Engine().Shutdown();
  // No frame is stepped after the shutdown call: it runs the quit callback and the destruction
  // itself, with quit first.
  EXPECT_THAT(Take(), ElementsAre("r:quit", "r:disabled", "r:destroyed"));
  EXPECT_FALSE(Engine().Platform().IsPlaying());
}

TEST_F(LifecycleTest, ComponentLookupsWalkTheHierarchy) {
  auto& root = Engine().CreateObject("root");
  auto& middle = Engine().CreateObject("middle", &root.GetTransform());
  auto& hidden = Engine().CreateObject("hidden", &middle.GetTransform());
  auto& leaf = Engine().CreateObject("leaf", &middle.GetTransform());
  // Deactivated before its recorder is added, so that component exists without ever having been
  // created in the callback sense; lookups that include inactive objects must still find it.
  hidden.SetActive(false);
  auto& onRoot = AddRecorder(root, "root");
  auto& onHidden = AddRecorder(hidden, "hidden");
  auto& onLeaf = AddRecorder(leaf, "leaf");

  // The upward search begins with the object itself, so the leaf finds its own script. The middle
  // object has none, and its search goes on to the root.
  EXPECT_EQ(leaf.GetComponentInParent<Recorder>(), &onLeaf);
  EXPECT_EQ(middle.GetComponentInParent<Recorder>(), &onRoot);
  EXPECT_EQ(middle.GetComponentInChildren<Recorder>(), &onLeaf) << "inactive objects are skipped";
  EXPECT_EQ(middle.GetComponentInChildren<Recorder>(true), &onHidden) << "first in hierarchy order";
  // Active recorders sit on the root and the leaf, which makes 2; counting the hidden one makes 3.
  EXPECT_EQ(root.GetComponentsInChildren<Recorder>().size(), 2u);
  EXPECT_EQ(root.GetComponentsInChildren<Recorder>(true).size(), 3u);
  EXPECT_EQ(Engine().FindObjectOfType<Recorder>(), &onRoot);
  EXPECT_EQ(Engine().FindObjectsOfType<Recorder>(true).size(), 3u);
}

TEST_F(LifecycleTest, TheHierarchyVersionMovesWhenChildrenOrComponentsChangeAndOnlyThen) {
  auto& root = Engine().CreateObject("root");
  auto& other = Engine().CreateObject("other");
  auto& child = Engine().CreateObject("child", &root.GetTransform());
  std::uint64_t seen = Engine().HierarchyVersion();
  // Compares with the version last seen and stores the new one, so each call reports only changes
  // since the previous call. Calling it twice after one change would report false the second time.
  const auto moved = [&] {
    const std::uint64_t now = Engine().HierarchyVersion();
    return std::exchange(seen, now) != now;
  };
  child.GetTransform().SetLocalPosition({1, 2, 3});
  child.SetActive(false);
  child.SetName("renamed");
  StepFrames();
  EXPECT_FALSE(moved()) << "moves, activation, names and frames leave it";
  auto& onChild = AddRecorder(child, "child");
  EXPECT_TRUE(moved()) << "a component added";
  child.GetTransform().SetParent(&other.GetTransform());
  EXPECT_TRUE(moved()) << "a new parent";
  auto& second = Engine().CreateObject("second", &other.GetTransform());
  EXPECT_TRUE(moved()) << "a new child";
  second.GetTransform().SetSiblingIndex(0);
  EXPECT_TRUE(moved()) << "children in another order";
  Engine().Instantiate(other, {}, {});
  EXPECT_TRUE(moved()) << "a copy";
  Engine().Destroy(onChild);
  // The component leaves in the destroy pass, so the frame has to be stepped before the version is
  // checked.
  StepFrames();
  EXPECT_TRUE(moved()) << "a component destroyed";
  Engine().Destroy(second);
  StepFrames();
  EXPECT_TRUE(moved()) << "a child destroyed";
}

}  // namespace

namespace {

struct LateService : engine::EngineService {
  explicit LateService(engine::Engine&) {}
  int frames = 0;
  // Counts how many frames this service has seen to their end.
  void OnEndOfFrame() override { ++frames; }
};

// Makes another service from inside its own hook, as a pointer handler that adds a collider would.
struct EagerService : engine::EngineService {
  explicit EagerService(engine::Engine& engine) : engine(engine) {}
  engine::Engine& engine;
  // Asks for the service on each physics step; the first request makes it, and later ones get the
  // same one back.
  void OnPhysicsStep(float) override { engine.Service<LateService>(); }
};

TEST_F(LifecycleTest, AServiceMadeDuringAHookJoinsTheLaterHooks) {
  Engine().Service<EagerService>();
  StepFrames(2);
  ASSERT_NE(Engine().FindService<LateService>(), nullptr);
  // The service is made partway through the first frame and already receives that frame's end
  // hook. Had it joined only from the next frame on, the count after two frames would be 1.
  EXPECT_EQ(Engine().FindService<LateService>()->frames, 2);
}

}  // namespace
