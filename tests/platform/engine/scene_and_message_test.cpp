// Scene loads, kept objects, host messages and lookup by name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/float_text.h"
#include "platform/engine/script.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Writes its callbacks and the operations it receives as "tag:what" into a journal shared by the
// objects of a test, so one list shows the order across objects.
class Journaled : public engine::Script {
 public:
  // While this is null, notes are dropped silently, so it has to be set before the first callback
  // that a test wants to see.
  std::vector<std::string>* journal = nullptr;
  std::string tag;

  void Start() { Note("Start"); }
  void Say(const std::string& text) { Note("Say " + text); }
  // The number is turned back into text, so the journal shows the value that was read and not the
  // text that was sent: "1e3" is noted as 1000.
  void Rate(float rate) { Note("Rate " + engine::FloatToText(rate)); }
  void Count(int count) { Note("Count " + std::to_string(count)); }
  engine::OperationList Operations() const override {
    // One table serves all instances, as its entries name member functions and not an object.
    static const engine::Operation kOperations[] = {
        engine::MakeOperation("Start", &Journaled::Start), engine::MakeOperation("Say", &Journaled::Say),
        engine::MakeOperation("Rate", &Journaled::Rate), engine::MakeOperation("Count", &Journaled::Count)};
    return kOperations;
  }

 protected:
  void OnCreated() override { Note("created"); }
  void OnEnabled() override { Note("enabled"); }
  void OnDisabled() override { Note("disabled"); }
  void OnDestroyed() override { Note("destroyed"); }

 private:
  void Note(const std::string& what) {
    if (journal) journal->push_back(tag + ":" + what);
  }
};

class SceneTest : public armod::testing::EngineTest {
 protected:
  // Registers "first" as build index 0 and "second" as 1. Nothing is built here: the lambdas run
  // when a scene is loaded, so they copy the name pointer, which points to a string literal and
  // stays valid, and reach the journal through the fixture.
  SceneTest() {
    for (const char* name : {"first", "second"}) {
      Engine().AddSceneToBuild(name, [this, name](engine::Engine& e, engine::Scene&) {
        for (const char* suffix : {"-a", "-b"}) {
          auto& object = e.CreateObject(std::string(name) + suffix);
          // The journal and tag are set in the initializer, which runs before the component's
          // callbacks. Set afterwards, they would come too late for "created" and "enabled".
          object.AddComponentWith<Journaled>([&](Journaled& j) {
            j.journal = &journal_;
            j.tag = object.Name();
          });
        }
      });
    }
  }
  std::vector<std::string> journal_;
};

TEST_F(SceneTest, ALoadReplacesTheScenesWhollyBeforeTheNewOneStarts) {
  auto load = Engine().LoadScene(0);
  ASSERT_TRUE(load);
  EXPECT_FALSE(load->IsDone()) << "loads are asynchronous";
  EXPECT_TRUE(journal_.empty());
  StepFrames();
  EXPECT_TRUE(load->IsDone());
  EXPECT_EQ(Engine().ActiveScene().Name(), "first");
  EXPECT_EQ(Engine().ActiveScene().BuildIndex(), 0);
  EXPECT_THAT(journal_,
              ElementsAre("first-a:created", "first-a:enabled", "first-b:created", "first-b:enabled"))
      << "callbacks come only once the whole scene is built";
  journal_.clear();
  Engine().LoadScene("second");
  StepFrames();
  // The old scene is disabled as a whole, then destroyed as a whole, and then the new one starts.
  // Going object by object would put first-a:destroyed before first-b:disabled.
  EXPECT_THAT(journal_,
              ElementsAre("first-a:disabled", "first-b:disabled", "first-a:destroyed", "first-b:destroyed",
                          "second-a:created", "second-a:enabled", "second-b:created", "second-b:enabled"));
  EXPECT_EQ(Engine().Find("first-a"), nullptr);
  EXPECT_NE(Engine().Find("second-b"), nullptr);
}

TEST_F(SceneTest, KeptObjectsSurviveLoads) {
  auto& kept = Engine().CreateObject("recorder");
  Engine().KeepAcrossLoads(kept);
  // Only the parent is marked as kept. The child survives because it hangs below it.
  auto& child = Engine().CreateObject("child", &kept.GetTransform());
  Engine().LoadScene(0);
  StepFrames();
  Engine().LoadScene(1);
  StepFrames();
  // Comparing addresses shows that these are the same objects and not copies made during the
  // loads.
  EXPECT_EQ(Engine().Find("recorder"), &kept);
  EXPECT_EQ(Engine().Find("recorder/child"), &child);
  EXPECT_EQ(kept.GetScene(), &Engine().KeptScene());
}

TEST_F(SceneTest, AnUnknownSceneFailsWithALogLineAndChangesNothing) {
  Engine().LoadScene(0);
  StepFrames();
  journal_.clear();
  EXPECT_EQ(Engine().LoadScene(7), nullptr);
  EXPECT_EQ(Engine().LoadScene("nowhere"), nullptr);
  // Runs a frame so that a load queued by mistake would show up in the journal.
  StepFrames();
  EXPECT_TRUE(journal_.empty());
  EXPECT_EQ(Engine().ActiveScene().Name(), "first");
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error),
              ElementsAre(HasSubstr("no scene with build index 7"), HasSubstr("no scene named 'nowhere'")));
}

TEST_F(SceneTest, HostMessagesArriveInOrderAtTheStartOfTheNextFrame) {
  Engine().LoadScene(0);
  StepFrames();
  journal_.clear();
  SendHostMessage("first-a", "Start");
  SendHostMessage("first-b", "Say", "hello");
  // Sent without text, the message reaches the operation with an empty string, which is why the
  // expected entry ends in a space.
  SendHostMessage("first-a", "Say");
  EXPECT_TRUE(journal_.empty()) << "queued until the next frame";
  StepFrames();
  EXPECT_THAT(journal_, ElementsAre("first-a:Start", "first-b:Say hello", "first-a:Say "));
}

// Host messages carry text: an operation taking a number reads it from the text, and refuses text that
// is not a finite number of its kind, naming it (deliberately: a text argument no longer fails as the
// wrong type).
TEST_F(SceneTest, HostMessagesToOperationsTakingANumberReadItFromTheText) {
  Engine().LoadScene(0);
  StepFrames();
  journal_.clear();
  // The refused texts fail for different reasons: "nan" and "inf" are not finite, "1e999" is too
  // large for a float and "99999999999" for an int, "7.5" is not whole, and a leading space or an
  // empty text is not accepted as a number.
  const struct {
    const char* operation;
    const char* text;
    const char* done;  // nullptr: refused
  } cases[] = {
      {"Rate", "0.5", "first-a:Rate 0.5"},
      {"Rate", "-2", "first-a:Rate -2"},
      {"Rate", "1e3", "first-a:Rate 1000"},
      {"Count", "7", "first-a:Count 7"},
      {"Rate", "abc", nullptr},
      {"Rate", "nan", nullptr},
      {"Rate", "inf", nullptr},
      {"Rate", "1e999", nullptr},
      {"Rate", " 0.5", nullptr},
      {"Rate", "", nullptr},
      {"Count", "7.5", nullptr},
      {"Count", "99999999999", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " '" + c.text + "'");
    journal_.clear();
    // Clears the lines of earlier cases, so that the message found below belongs to this one.
    ClearLogged();
    SendHostMessage("first-a", c.operation, c.text);
    StepFrames();
    if (c.done) {
      EXPECT_THAT(journal_, ElementsAre(c.done));
    } else {
      EXPECT_TRUE(journal_.empty());
      const std::string kind = std::string(c.operation) == "Rate" ? "a finite number" : "a whole number";
      // For Count with "7.5" the line must contain: operation 'Count' takes a whole number, not
      // '7.5'.
      EXPECT_THAT(LoggedTexts(engine::LogLevel::Error),
                  ::testing::Contains(HasSubstr("operation '" + std::string(c.operation) + "' takes " + kind +
                                                ", not '" + c.text + "'")));
    }
  }
}

TEST_F(SceneTest, HostMessagesFromAnotherThreadAreDeliveredOnTheMainThread) {
  Engine().LoadScene(0);
  StepFrames();
  journal_.clear();
  std::thread sender([&] {
    for (int i = 0; i < 3; ++i) Engine().SendMessage("first-b", "Say", std::to_string(i));
  });
  // The join comes before the frame, so all three messages are queued in time and the journal is
  // not touched by two threads at once.
  sender.join();
  StepFrames();
  EXPECT_THAT(journal_, ElementsAre("first-b:Say 0", "first-b:Say 1", "first-b:Say 2"));
}

TEST_F(SceneTest, HostMessagesToNoActiveReceiverAreLoggedAndDropped) {
  Engine().LoadScene(0);
  StepFrames();
  Engine().Find("first-b")->SetActive(false);
  // Cleared after the deactivation, which itself notes "first-b:disabled" and would break the
  // check for an empty journal.
  journal_.clear();
  SendHostMessage("nobody", "Start");
  SendHostMessage("first-b", "Start");
  // Here the object is found and active but has no operation of that name, so the warning differs
  // from the two above.
  SendHostMessage("first-a", "Unknown");
  StepFrames();
  EXPECT_TRUE(journal_.empty());
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Warning),
              ElementsAre("SendMessage: no active object named 'nobody' for 'Start'",
                          "SendMessage: no active object named 'first-b' for 'Start'",
                          "SendMessage: nothing on 'first-a' takes 'Unknown'"));
}

TEST(Lookup, FindsActiveObjectsByNameAndPath) {
  engine::Engine engine;
  auto& root = engine.CreateObject("root");
  auto& a = engine.CreateObject("a", &root.GetTransform());
  auto& b = engine.CreateObject("b", &a.GetTransform());
  auto& hidden = engine.CreateObject("hidden", &root.GetTransform());
  auto& underHidden = engine.CreateObject("deep", &hidden.GetTransform());
  // This also takes "deep" out of the engine's lookup, although that object was not switched off
  // itself.
  hidden.SetActive(false);
  (void)underHidden;
  struct Case {
    const char* query;
    engine::SceneObject* expected;
  };
  // A plain name matches at any depth, as b does. A path starts at a root, with or without a
  // leading slash, so "a/b" finds nothing because a lies below root. An inactive step anywhere in
  // a path makes it fail.
  const Case cases[] = {
      {"root", &root},       {"b", &b},           {"root/a/b", &b},  {"/root/a", &a},
      {"a/b", nullptr},      {"hidden", nullptr}, {"deep", nullptr}, {"root/hidden/deep", nullptr},
      {"root/a/x", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(engine.Find(c.query), c.expected) << c.query;
  EXPECT_EQ(root.GetTransform().Find("hidden"), &hidden.GetTransform())
      << "a transform's child lookup sees inactive";
  EXPECT_EQ(root.GetTransform().Find("hidden/deep"), &underHidden.GetTransform());
}

}  // namespace
