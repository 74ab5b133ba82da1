#pragma once
// Holds the engine's background worker on an action of its own until opened, so a test can step frames
// while work queued behind it has not run yet. Step with engine.Step() while it is shut: a drained step
// would wait for the held worker.

#include <condition_variable>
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

}  // namespace armod::testing
