#pragma once
// Gates for the engine's threads. WorkerGate holds the engine's background worker on an action of its own
// until opened, so a test can step frames while work queued behind it has not run yet. Step with
// engine.Step() while it is shut: a drained step would wait for the held worker.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/assets/background_worker.h"
#include "platform/engine/engine.h"

namespace armod::testing {

class WorkerGate {
 public:
  explicit WorkerGate(engine::Engine& engine) {
    engine.Service<assets::BackgroundWorker>().Enqueue([state = state_] {
      std::unique_lock lock(state->mutex);
      state->changed.wait(lock, [&] { return state->open; });
    });
  }
  WorkerGate(const WorkerGate&) = delete;
  WorkerGate& operator=(const WorkerGate&) = delete;
  ~WorkerGate() { Open(); }

  void Open() {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Holds every thread of the engine's worker pool on a job of its own until opened, so jobs submitted
// meanwhile stay queued. Step with engine.Step() while it is shut.
class WorkerPoolGate {
 public:
  explicit WorkerPoolGate(engine::Engine& engine) {
    engine::WorkerPool& workers = engine.Workers();
    for (std::size_t i = 0; i < workers.ThreadCount(); ++i) {
      workers.Submit([state = state_] {
        std::unique_lock lock(state->mutex);
        ++state->arrived;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->open; });
      });
    }
    // Every thread is held before the test goes on, so none is free for a later job.
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->arrived == workers.ThreadCount(); });
  }
  WorkerPoolGate(const WorkerPoolGate&) = delete;
  WorkerPoolGate& operator=(const WorkerPoolGate&) = delete;
  ~WorkerPoolGate() { Open(); }

  void Open() {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t arrived = 0;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace armod::testing
