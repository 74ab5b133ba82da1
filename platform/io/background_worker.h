#pragma once
// One thread per engine that runs queued actions one after another, for slow work such as writing large
// files. An exception in an action is written to the engine log and the next action runs. Reach it with
// `engine.Service<io::BackgroundWorker>()`.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

namespace io {

class BackgroundWorker : public engine::EngineService {
 public:
  explicit BackgroundWorker(engine::Engine& engine);
  ~BackgroundWorker() override;

  // Safe from any thread. Actions queued after the engine began shutting down are dropped with a warning.
  void Enqueue(std::function<void()> action);
  // No action is queued or running.
  bool Idle() const;

  // Runs the actions already queued, then stops the thread.
  void OnShutdown() override;
  // Until no action is queued or running; a failed action's log line is then posted to the main thread.
  engine::IdleWait WaitIdle(std::chrono::steady_clock::time_point deadline) override;

 private:
  void Run();
  // Called with the mutex held.
  void Report(const std::string& failure);

  engine::Engine& engine_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace io
