#include "platform/engine/worker_pool.h"

#include <algorithm>

namespace engine {

std::size_t WorkerPool::DefaultThreadCount() {
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

WorkerPool::WorkerPool(std::size_t threads) : threadCount_(std::max<std::size_t>(threads, 1)) {}

WorkerPool::~WorkerPool() {
  Stop();
}

void WorkerPool::Enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;  // the dropped task breaks its promise
  queue_.push_back(std::move(job));
  // One more thread while there are fewer than jobs waiting or running, up to the count.
  if (threads_.size() < threadCount_ && threads_.size() < queue_.size() + running_) {
    threads_.emplace_back([this] { Run(); });
  }
  wake_.notify_one();
}

void WorkerPool::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    job();  // a packaged task: it keeps its own exception
    job = nullptr;
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

bool WorkerPool::Idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && running_ == 0;
}

IdleWait WorkerPool::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (queue_.empty() && running_ == 0) return IdleWait::AlreadyIdle;
  if (!idle_.wait_until(lock, deadline, [this] { return queue_.empty() && running_ == 0; })) {
    return IdleWait::TimedOut;
  }
  return IdleWait::Waited;
}

void WorkerPool::Stop() {
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    dropped.swap(queue_);
    threads.swap(threads_);
  }
  wake_.notify_all();
  // Destroyed outside the lock, before the wait for the running jobs: a dropped task breaks its promise,
  // which wakes whoever waits for its future.
  dropped.clear();
  for (std::thread& thread : threads) thread.join();
  std::lock_guard lock(mutex_);
  idle_.notify_all();
}

}  // namespace engine
