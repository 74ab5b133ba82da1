#pragma once
// The engine's worker threads: jobs that need no main thread (decoding a picture, reading a file) run here,
// several at once, in the order they were submitted as far as free workers allow. The threads start with
// the first job; the engine stops them when it goes away.
//
//   std::shared_future<Image> picture = engine.Workers().Submit([bytes] { return Decode(bytes); }).share();
//
// A job's result and its exception come back through its future. A future that is dropped leaves its job
// to finish on its own, so no caller ever waits for work it gave up. A job must not reach into the engine's
// objects (they belong to the main thread); it hands its result to the main thread through its future or
// through Engine::PostToMainThread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/engine_service.h"

namespace engine {

class WorkerPool {
 public:
  // The number of threads to use on this machine: all but one core, from 1 to 4.
  static std::size_t DefaultThreadCount();

  explicit WorkerPool(std::size_t threads = DefaultThreadCount());
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops: see Stop.
  ~WorkerPool();

  // Safe from any thread. After Stop the job is never run and its future reports a broken promise.
  template <class F>
  auto Submit(F job) -> std::future<std::invoke_result_t<F>> {
    using Result = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    std::future<Result> future = task->get_future();
    Enqueue([task] { (*task)(); });
    return future;
  }

  // No job is queued or running.
  bool Idle() const;
  // Until no job is queued or running, or `deadline`.
  IdleWait WaitIdle(std::chrono::steady_clock::time_point deadline);
  // Drops the jobs not yet started, waits for the running ones and joins the threads. Runs once.
  void Stop();

  std::size_t ThreadCount() const { return threadCount_; }

 private:
  void Enqueue(std::function<void()> job);
  void Run();

  const std::size_t threadCount_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace engine
