// The engine's worker threads: results and errors through futures, jobs side by side, drains that wait on
// a condition variable, dropped futures that never block, and a stop that drops what has not started.

#include "platform/engine/worker_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/engine/engine.h"

namespace {

constexpr auto kGuard = std::chrono::seconds(30);

// Jobs wait at the gate until the test opens it; the test waits until `arrived` jobs stand there.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool open = false;

  void Pass() {
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    changed.wait_for(lock, kGuard, [this] { return open; });
  }
  bool AwaitArrivals(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kGuard, [&] { return arrived >= count; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(WorkerPool, ResultsAndErrorsComeBackThroughTheFuture) {
  engine::WorkerPool pool(2);
  auto sum = pool.Submit([] { return 2 + 3; });
  auto failing = pool.Submit([]() -> int { throw std::runtime_error("bad picture"); });
  EXPECT_EQ(sum.get(), 5);
  try {
    failing.get();
    FAIL() << "expected the job's error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bad picture");
  }
}

TEST(WorkerPool, JobsRunSideBySideAndTheDrainWaitsForThem) {
  engine::WorkerPool pool(3);
  EXPECT_EQ(pool.WaitIdle(std::chrono::steady_clock::now()), engine::IdleWait::AlreadyIdle);
  auto gate = std::make_shared<Gate>();
  for (int i = 0; i < 3; ++i) pool.Submit([gate] { gate->Pass(); });
  ASSERT_TRUE(gate->AwaitArrivals(3)) << "three jobs never ran at once on three threads";
  EXPECT_FALSE(pool.Idle());
  EXPECT_EQ(pool.WaitIdle(std::chrono::steady_clock::now()), engine::IdleWait::TimedOut);
  gate->Open();
  // The jobs may be done before the drain looks.
  EXPECT_NE(pool.WaitIdle(std::chrono::steady_clock::now() + kGuard), engine::IdleWait::TimedOut);
  EXPECT_TRUE(pool.Idle());
}

TEST(WorkerPool, ADroppedFutureNeverWaitsAndStopDropsWhatHasNotStarted) {
  auto pool = std::make_unique<engine::WorkerPool>(1);
  auto gate = std::make_shared<Gate>();
  // Dropped at once: the caller goes on while the job still stands at the gate.
  {
    auto dropped = pool->Submit([gate] { gate->Pass(); });
  }
  ASSERT_TRUE(gate->AwaitArrivals(1));
  auto queued = pool->Submit([] { return std::string("never"); });
  // The stop waits for the job at the gate, and drops the queued one before it waits.
  std::thread stopper([&pool] { pool->Stop(); });
  const bool droppedBeforeTheWait = queued.wait_for(kGuard) == std::future_status::ready;
  gate->Open();
  stopper.join();
  ASSERT_TRUE(droppedBeforeTheWait);
  EXPECT_THAT([&] { queued.get(); },
              ::testing::Throws<std::future_error>(::testing::Property(
                  &std::future_error::code, std::make_error_code(std::future_errc::broken_promise))))
      << "a job that had not started is dropped";
  auto late = pool->Submit([] { return 1; });
  EXPECT_THAT([&] { late.get(); },
              ::testing::Throws<std::future_error>(::testing::Property(
                  &std::future_error::code, std::make_error_code(std::future_errc::broken_promise))))
      << "a job after the stop is never run";
  EXPECT_TRUE(pool->Idle());
}

TEST(WorkerPool, TheEngineDrainsItsWorkers) {
  engine::Engine engine;
  auto gate = std::make_shared<Gate>();
  auto done = std::make_shared<bool>(false);
  engine.Workers().Submit([gate, done] {
    gate->Pass();
    *done = true;
  });
  ASSERT_TRUE(gate->AwaitArrivals(1));
  EXPECT_FALSE(engine.WaitIdle(std::chrono::milliseconds(0))) << "a running job keeps the engine busy";
  gate->Open();
  EXPECT_TRUE(engine.WaitIdle());
  EXPECT_TRUE(*done);
}

}  // namespace
