/*
 * Covers file fetches through the request service and the background worker that runs queued
 * actions on its own thread. A fetch passes through two stages: the work is done in the
 * background, then a main-thread frame marks the request as done. The tests therefore drain the
 * worker and step frames separately, or step until a condition holds. The worker tests share state
 * with their actions under a mutex or an atomic, and check order, exceptions, time limits and
 * shutdown with the engine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "platform/io/background_worker.h"
#include "platform/io/requests.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;

class RequestTest : public armod::testing::EngineTest {
 protected:
  io::Requests& Requests() { return Engine().Service<io::Requests>(); }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const auto path = AppDataPath() / name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

TEST_F(RequestTest, AFileIsFetchedAsTextByUrlOrPathAndCompletesOnTheMainThread) {
  const std::string path = WriteFile("config.json", R"({"models": []})");
  for (const std::string& url : {"file://" + path, path}) {
    auto request = Requests().Get(url);
    EXPECT_FALSE(request->IsDone()) << "completion waits for a frame";
    // Draining finishes the background work but runs no frame, which separates "fetched" from
    // "done".
    Drain();
    EXPECT_FALSE(request->IsDone()) << "a finished fetch completes only on the main thread";
    StepFrames();
    ASSERT_TRUE(request->IsDone()) << url << ": a drained fetch completes at the next frame";
    EXPECT_EQ(request->Error(), io::RequestError::None);
    EXPECT_EQ(request->ErrorText(), "");
    EXPECT_EQ(request->Text(), R"({"models": []})");
  }
}

TEST_F(RequestTest, FailuresSayWhatKindAndWhy) {
  struct Case {
    std::string url;
    io::RequestError error;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"file://" + (AppDataPath() / "missing.json").string(), io::RequestError::Connection, "no such file"},
      {"", io::RequestError::Connection, "empty"},
      {"ftp://example.invalid/x", io::RequestError::Connection, "only file, http and https"},
  };
  for (const Case& c : cases) {
    auto request = Requests().Get(c.url);
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); }, c.url));
    EXPECT_EQ(request->Error(), c.error) << c.url;
    EXPECT_THAT(request->ErrorText(), HasSubstr(c.message)) << c.url;
    EXPECT_TRUE(request->Bytes().empty());
  }
}

TEST_F(RequestTest, ABlockingFetchIsDoneWhenItReturns) {
  auto found = Requests().GetBlocking(WriteFile("shipped.json", "{}"));
  EXPECT_TRUE(found->Succeeded());
  EXPECT_EQ(found->Text(), "{}");
  auto missing = Requests().GetBlocking((AppDataPath() / "none.json").string());
  EXPECT_TRUE(missing->IsDone());
  EXPECT_EQ(missing->Error(), io::RequestError::Connection);
  EXPECT_EQ(missing->Text(), "");
}

TEST_F(RequestTest, FileUrlsAreDecoded) {
  EXPECT_EQ(io::FileUrlToPath("file:///data/my%20model"), "/data/my model");
  // The host "localhost" is dropped and the path keeps its leading slash. The next case has no
  // scheme and comes back unchanged.
  EXPECT_EQ(io::FileUrlToPath("file://localhost/data/x"), "/data/x");
  EXPECT_EQ(io::FileUrlToPath("/plain/path"), "/plain/path");
}

// A script whose coroutine waits for a request across frames. The test reads `resumed` to see that
// the task went on, and how often.
class Fetcher : public engine::Script {
 public:
  std::string url;
  std::string text;
  int resumed = 0;

  engine::Task Fetch() {
    auto& requests = GetEngine().Service<io::Requests>();
    auto request = requests.Get(url);
    co_await engine::WaitFor(request);
    // Nothing suspends between this line and the next, so a test that sees `resumed` above 0 after
    // a frame also finds `text` filled in.
    ++resumed;
    text = request->Succeeded() ? request->Text() : "error: " + request->ErrorText();
  }

 protected:
  void OnBeforeFirstFrame() override { StartTask(Fetch()); }
};

TEST_F(RequestTest, AFrameTaskWaitsForARequest) {
  // The URL is set while the component is being added, because OnBeforeFirstFrame starts the fetch
  // that reads it.
  auto* fetcher = Engine().CreateObject("fetcher").AddComponentWith<Fetcher>(
      [&](Fetcher& f) { f.url = "file://" + WriteFile("note.txt", "hello"); });
  ASSERT_TRUE(StepUntil([&] { return fetcher->resumed > 0; }, "the fetcher's task"));
  EXPECT_EQ(fetcher->text, "hello");
  // Further frames would raise the count if the finished wait resumed the task again.
  StepFrames(3);
  EXPECT_EQ(fetcher->resumed, 1);
}

TEST_F(RequestTest, TheWorkerRunsActionsInOrderAndAnExceptionStopsOnlyItsAction) {
  auto& worker = Engine().Service<io::BackgroundWorker>();
  // Owned by the actions too, so a test that stops early leaves them nothing dead to write into.
  struct Journal {
    // Guards `ran`, which the worker thread appends to and the test thread reads.
    std::mutex mutex;
    std::vector<int> ran;
    void Record(int n) {
      std::lock_guard lock(mutex);
      ran.push_back(n);
    }
  };
  auto journal = std::make_shared<Journal>();
  worker.Enqueue([journal] { journal->Record(1); });
  worker.Enqueue([journal] {
    // Recorded before the throw, so the journal shows 2 even though the action fails. Action 3
    // must still run after it.
    journal->Record(2);
    throw std::runtime_error("disk full");
  });
  worker.Enqueue([journal] { journal->Record(3); });
  Drain();
  EXPECT_TRUE(worker.Idle());
  StepFrames();
  {
    std::lock_guard lock(journal->mutex);
    EXPECT_THAT(journal->ran, ::testing::ElementsAre(1, 2, 3));
  }
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error), ::testing::ElementsAre(HasSubstr("disk full")));
}

TEST(BackgroundWorker, ADrainWaitsForTheRunningActionAndReportsOneThatHangs) {
  engine::Engine engine;
  auto& worker = engine.Service<io::BackgroundWorker>();
  // Holds the action on the worker until the test opens it, so that "still running" does not
  // depend on timing. Shared ownership keeps it alive for as long as the action holds its copy.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool ran = false;
  };
  auto gate = std::make_shared<Gate>();
  worker.Enqueue([gate] {
    std::unique_lock lock(gate->mutex);
    // The predicate covers both a spurious wake-up and a gate that was opened before this wait
    // began.
    gate->opened.wait(lock, [&] { return gate->open; });
    gate->ran = true;
  });
  EXPECT_FALSE(engine.WaitIdle(std::chrono::milliseconds(1)))
      << "the action cannot end before the gate opens";
  {
    // The lock is released at the end of this block. Held through WaitIdle below, it would keep
    // the action from waking and finishing.
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
  EXPECT_TRUE(engine.WaitIdle());
  EXPECT_TRUE(worker.Idle());
  std::lock_guard lock(gate->mutex);
  EXPECT_TRUE(gate->ran);
}

TEST(BackgroundWorker, StopsWithItsEngineAfterTheQueuedActions) {
  // Declared outside the engine's scope, since the actions hold a reference to it and may run as
  // late as the engine's destruction.
  std::atomic<int> ran{0};
  {
    engine::Engine engine;
    auto& worker = engine.Service<io::BackgroundWorker>();
    // Nothing drains the queue here, so a count of ten means that destroying the engine ran what
    // was still queued.
    for (int i = 0; i < 10; ++i) worker.Enqueue([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 10);
}

}  // namespace
