#pragma once
// Gates for the engine's threads. WorkerGate holds the engine's background worker on an action of its own
// until opened, so a test can step frames while work queued behind it has not run yet. Step with
// engine.Step() while it is shut: a drained step would wait for the held worker.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/engine/engine.h"
#include "platform/io/background_worker.h"

namespace armod::testing {

// What a gate's held jobs wait on: shut until opened, and a count of the jobs that have arrived.
class GateLatch {
 public:
  // Run by each held job: counts itself in, then waits until the gate opens.
  void Hold() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void WaitArrived(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ == count; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t arrived_ = 0;
  bool open_ = false;
};

class WorkerGate {
 public:
  explicit WorkerGate(engine::Engine& engine) {
    engine.Service<io::BackgroundWorker>().Enqueue([latch = latch_] { latch->Hold(); });
  }
  WorkerGate(const WorkerGate&) = delete;
  WorkerGate& operator=(const WorkerGate&) = delete;
  ~WorkerGate() { Open(); }

  void Open() { latch_->Open(); }

 private:
  std::shared_ptr<GateLatch> latch_ = std::make_shared<GateLatch>();
};

// Holds every thread of the engine's worker pool on a job of its own until opened, so jobs submitted
// meanwhile stay queued. Step with engine.Step() while it is shut.
class WorkerPoolGate {
 public:
  explicit WorkerPoolGate(engine::Engine& engine) {
    engine::WorkerPool& workers = engine.Workers();
    for (std::size_t i = 0; i < workers.ThreadCount(); ++i)
      workers.Submit([latch = latch_] { latch->Hold(); });
    // Every thread is held before the test goes on, so none is free for a later job.
    latch_->WaitArrived(workers.ThreadCount());
  }
  WorkerPoolGate(const WorkerPoolGate&) = delete;
  WorkerPoolGate& operator=(const WorkerPoolGate&) = delete;
  ~WorkerPoolGate() { Open(); }

  void Open() { latch_->Open(); }

 private:
  std::shared_ptr<GateLatch> latch_ = std::make_shared<GateLatch>();
};

}  // namespace armod::testing
