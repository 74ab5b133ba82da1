/*
 * Runs queued actions one at a time, in order, on a single thread. Enqueue adds an action and
 * wakes Run, which executes it outside the lock and passes a failure to Report. One mutex guards
 * the queue and both flags, and shutdown lets the queue drain before joining.
 */
#include "platform/io/background_worker.h"

#include <exception>
#include <string>

#include "platform/engine/engine.h"

namespace io {

// The thread uses the mutex, queue and flags as soon as it starts, so they must be initialised
// before thread_.
BackgroundWorker::BackgroundWorker(engine::Engine& engine) : engine_(engine), thread_([this] { Run(); }) {}

BackgroundWorker::~BackgroundWorker() {
  OnShutdown();
}

void BackgroundWorker::Enqueue(std::function<void()> action) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.push_back(std::move(action));
      wake_.notify_one();
      return;
    }
  }
  engine_.GetLog().Warning("background worker: the engine is shutting down; an action was dropped");
}

// Run calls this with mutex_ held, so stopping_ is read without locking; locking here would
// deadlock.
void BackgroundWorker::Report(const std::string& failure) {
  // Written from the main thread, so log listeners (such as an on-screen log) see it; once the engine is
  // stopping its main-thread queue no longer runs, so the log takes it directly.
  if (stopping_) {
    engine_.GetLog().Write(engine::LogLevel::Error, "background worker: " + failure, failure);
    return;
  }
  engine_.PostToMainThread([&log = engine_.GetLog(), failure] {
    log.Write(engine::LogLevel::Error, "background worker: " + failure, failure);
  });
}

bool BackgroundWorker::Idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !running_;
}

engine::IdleWait BackgroundWorker::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  auto idle = [this] { return queue_.empty() && !running_; };
  if (idle()) return engine::IdleWait::AlreadyIdle;
  return idle_.wait_until(lock, deadline, idle) ? engine::IdleWait::Waited : engine::IdleWait::TimedOut;
}

void BackgroundWorker::OnShutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // The joinable test lets the destructor repeat a shutdown that already ran.
  if (thread_.joinable()) thread_.join();
}

void BackgroundWorker::Run() {
  for (;;) {
    std::function<void()> action;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Reached with an empty queue only when stopping, so actions accepted earlier still run.
      if (queue_.empty()) return;
      action = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
    }
    std::string failure;
    // An exception leaving the thread function would end the whole process.
    try {
      action();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
    {
      std::lock_guard lock(mutex_);
      running_ = false;
      if (!failure.empty()) Report(failure);
    }
    idle_.notify_all();
  }
}

}  // namespace io
