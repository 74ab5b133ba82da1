// Frame tasks: when each kind of wait resumes, and when a task ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::ElementsAre;

// Counts live instances, so a test can prove a task's coroutine frame (and its locals) was released.
struct Counted {
  // Shared by all tests, so a test that left a task alive would spoil the counts of the next one
  // in the same process.
  static inline int live = 0;
  Counted() { ++live; }
  // Copies are counted too, since the destructor counts down for them as well.
  Counted(const Counted&) { ++live; }
  ~Counted() { --live; }
};

class Host : public engine::Script {
 public:
  std::vector<std::string> journal;

  // Adds the frame number, so "next@2" means noted in frame 2, and "@0" means before any frame was
  // stepped.
  void Note(const std::string& what) {
    journal.push_back(what + "@" + std::to_string(GetEngine().Time().frameCount));
  }

 protected:
  void OnFrame() override { Note("frame"); }
};

class FrameTaskTest : public armod::testing::EngineTest {
 protected:
  FrameTaskTest() {
    object_ = &Engine().CreateObject("host");
    host_ = object_->AddComponent<Host>();
  }
  // Leaves out the every-frame notes, which would otherwise stand between the task's own lines.
  std::vector<std::string> TaskLines() const {
    std::vector<std::string> lines;
    for (const auto& line : host_->journal) {
      if (!line.starts_with("frame")) lines.push_back(line);
    }
    return lines;
  }

  engine::SceneObject* object_;
  Host* host_;
};

// The coroutine keeps references to the host and the flag, not copies, so both must outlive the
// task.
engine::Task WaitsEachKind(Host& host, bool& flag) {
  host.Note("start");
  co_await engine::NextFrame{};
  host.Note("next");
  co_await engine::EndOfFrame{};
  host.Note("end-of-frame");
  // Sixty-fourths are exact in binary floating point, so three frames of 1/64 s add up to exactly
  // this wait. Begun at the end of frame 2, it is over in frame 5.
  co_await engine::WaitSeconds{3 / 64.0f};
  host.Note("seconds");
  co_await engine::WaitUntil{[&] { return flag; }};
  host.Note("condition");
}

TEST_F(FrameTaskTest, EachWaitResumesAtItsStep) {
  bool flag = false;
  StepFrames();  // frame 1
  host_->StartTask(WaitsEachKind(*host_, flag));
  EXPECT_THAT(TaskLines(), ElementsAre("start@1")) << "a task runs at once to its first wait";
  StepFrames();   // frame 2: next frame, then the end of that frame
  StepFrames(3);  // frames 3..5: three frames of 1/64 s pass by frame 5
  StepFrames(2);
  // The condition was false in frames 6 and 7. Set between frames, the flag is first seen true in
  // frame 8.
  flag = true;
  StepFrames();  // frame 8
  EXPECT_THAT(TaskLines(), ElementsAre("start@1", "next@2", "end-of-frame@2", "seconds@5", "condition@8"));
  // Resuming happens after the every-frame callbacks of the same frame.
  const auto& j = host_->journal;
  EXPECT_LT(std::find(j.begin(), j.end(), "frame@2"), std::find(j.begin(), j.end(), "next@2"));
}

engine::Task Child(Host& host) {
  host.Note("child-start");
  co_await engine::NextFrame{};
  co_await engine::NextFrame{};
  host.Note("child-end");
}

engine::Task Parent(Host& host) {
  // The child runs to its first wait inside StartTask, and the parent then waits on the handle it
  // gets back. The child's two waits take it from frame 1 to frame 3, and the parent resumes
  // within that same frame.
  co_await host.StartTask(Child(host));
  host.Note("parent-resumed");
}

TEST_F(FrameTaskTest, WaitingForAnotherTaskResumesWhenItEnds) {
  StepFrames();
  host_->StartTask(Parent(*host_));
  StepFrames(3);
  EXPECT_THAT(TaskLines(), ElementsAre("child-start@1", "child-end@3", "parent-resumed@3"));
}

engine::Task Forever(Host& host) {
  // Lives in the coroutine's frame, so the count drops when that frame is destroyed, even though
  // the loop has no end.
  Counted local;
  for (;;) {
    host.Note("tick");
    co_await engine::NextFrame{};
  }
}

TEST_F(FrameTaskTest, EndsWhenAParentIsDeactivatedAndReleasesItsFrame) {
  auto& parent = Engine().CreateObject("parent");
  object_->GetTransform().SetParent(&parent.GetTransform());
  host_->StartTask(Forever(*host_));
  EXPECT_EQ(Counted::live, 1);
  StepFrames(2);
  parent.SetActive(false);
  EXPECT_EQ(Counted::live, 0) << "ending a task destroys its coroutine frame";
  // Activating the parent again does not bring the task back: there is no tick after frame 2.
  parent.SetActive(true);
  StepFrames(2);
  EXPECT_THAT(TaskLines(), ElementsAre("tick@0", "tick@1", "tick@2"));
  EXPECT_EQ(Engine().Tasks().LiveCount(), 0u);
}

TEST_F(FrameTaskTest, DisablingOnlyTheScriptKeepsItsTasks) {
  host_->StartTask(Forever(*host_));
  host_->SetEnabled(false);
  StepFrames(2);
  EXPECT_THAT(TaskLines(), ElementsAre("tick@0", "tick@1", "tick@2"));
  EXPECT_EQ(Counted::live, 1);
  // Ends the endless task before the test does, so that the shared count is back at zero.
  host_->StopAllTasks();
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(FrameTaskTest, EndsWithItsScriptsDestruction) {
  host_->StartTask(Forever(*host_));
  Engine().Destroy(*object_);
  StepFrames();
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(Engine().Tasks().LiveCount(), 0u);
}

// The task is ended while its own code is running, so its frame can't be destroyed on the spot. It
// goes once the task reaches its wait, and "never" is not noted. The test finds the count at zero
// as soon as StartTask returns.
engine::Task DeactivatesItself(Host& host, engine::SceneObject& object) {
  Counted local;
  host.Note("before");
  object.SetActive(false);
  host.Note("runs-on-to-its-wait");
  co_await engine::NextFrame{};
  host.Note("never");
}

TEST_F(FrameTaskTest, ATaskThatDeactivatesItsObjectRunsOnToItsNextWait) {
  host_->StartTask(DeactivatesItself(*host_, *object_));
  EXPECT_EQ(Counted::live, 0);
  object_->SetActive(true);
  StepFrames(2);
  EXPECT_THAT(TaskLines(), ElementsAre("before@0", "runs-on-to-its-wait@0"));
}

engine::Task Throws(Host& host) {
  Counted local;
  co_await engine::NextFrame{};
  host.Note("about-to-throw");
  throw std::runtime_error("task failed");
}

TEST_F(FrameTaskTest, AnExceptionIsLoggedAndEndsOnlyThatTask) {
  host_->StartTask(Throws(*host_));
  host_->StartTask(Forever(*host_));
  StepFrames(2);
  EXPECT_EQ(Counted::live, 1) << "the throwing task's frame is released, the other lives";
  ASSERT_FALSE(LoggedTexts(engine::LogLevel::Error).empty());
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error).front(), "task failed");
  // The throwing task was started first and resumes first in frame 1. The other task's tick in
  // that same frame shows that the exception did not cut the round short.
  EXPECT_THAT(TaskLines(), ElementsAre("tick@0", "about-to-throw@1", "tick@1", "tick@2"));
}

TEST_F(FrameTaskTest, StoppingOneTaskLeavesTheOthers) {
  engine::TaskHandle first = host_->StartTask(Forever(*host_));
  host_->StartTask(Forever(*host_));
  EXPECT_EQ(Counted::live, 2);
  host_->StopTask(first);
  EXPECT_TRUE(first.Done());
  EXPECT_EQ(Counted::live, 1);
  host_->StopAllTasks();
}

// The coroutine object is already made when StartTask refuses it. The count of zero shows that no
// local of its body is left behind.
TEST_F(FrameTaskTest, CannotStartOnAnInactiveObject) {
  object_->SetActive(false);
  EXPECT_THAT([&] { host_->StartTask(Forever(*host_)); },
              ::testing::ThrowsMessage<std::logic_error>(
                  ::testing::HasSubstr("StartTask: the object 'host' is inactive or outside every scene")));
  EXPECT_EQ(Counted::live, 0);
}

engine::Task EndOfFrameTwice(Host& host) {
  co_await engine::EndOfFrame{};
  host.Note("first-end");
  co_await engine::EndOfFrame{};
  host.Note("second-end");
}

// Started after frame 1, the task first resumes at the end of frame 2. Its second wait begins
// during that very step and must not be met by it, so it ends in frame 3.
TEST_F(FrameTaskTest, WaitingForTheEndOfFrameDuringThatStepWaitsForTheNextFrame) {
  StepFrames();
  host_->StartTask(EndOfFrameTwice(*host_));
  StepFrames(2);
  EXPECT_THAT(TaskLines(), ElementsAre("first-end@2", "second-end@3"));
}

class ReadyFlag : public engine::Waitable {
 public:
  bool done = false;
  bool IsDone() const override { return done; }
};

// Takes the pointer by value, so the coroutine's frame shares ownership of the request while it
// waits.
engine::Task WaitsForRequest(Host& host, std::shared_ptr<ReadyFlag> request) {
  co_await engine::WaitFor(request);
  host.Note("request-done");
}

TEST_F(FrameTaskTest, WaitsForARequest) {
  auto request = std::make_shared<ReadyFlag>();
  host_->StartTask(WaitsForRequest(*host_, request));
  StepFrames(3);
  // Set between frames 3 and 4, so frame 4 is the first in which the wait can find the request
  // done.
  request->done = true;
  StepFrames();
  EXPECT_THAT(TaskLines(), ElementsAre("request-done@4"));
}

}  // namespace
