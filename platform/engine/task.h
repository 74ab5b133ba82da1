#pragma once
// Frame tasks: coroutines owned by a script that wait across frames on the main thread.
//
//   engine::Task Blink() {
//     co_await engine::NextFrame{};
//     co_await engine::WaitSeconds{0.5f};
//     co_await engine::WaitUntil{[this] { return ready; }};
//   }
//   StartTask(Blink());

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Script;
class TaskScheduler;

enum class TaskWait { None, NextFrame, EndOfFrame, Seconds, Condition, Task };

struct TaskState;

class Task {
 public:
  struct promise_type {
    std::exception_ptr error;
    TaskState* state = nullptr;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    // Tasks start when a script takes them, so that they are always owned before they run.
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~Task() { Reset(); }

  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Task(Handle handle) : handle_(handle) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// What a running task waits for and who owns it; shared with the handles given out.
struct TaskState {
  Task::Handle coroutine;
  Script* owner = nullptr;
  TaskScheduler* scheduler = nullptr;
  TaskWait wait = TaskWait::None;
  std::int64_t waitFrame = 0;
  double resumeTime = 0;
  std::function<bool()> condition;
  std::shared_ptr<TaskState> awaited;
  std::vector<std::weak_ptr<TaskState>> waiters;
  std::weak_ptr<TaskState> self;
  // Counts the waits begun, so a pass resumes only the waits that existed when it began.
  std::uint64_t waitSerial = 0;
  bool running = false;
  bool done = false;
  bool stopRequested = false;
};

// A started task; may be awaited by another task (which resumes when this one ends) or stopped.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
  bool Done() const { return !state_ || state_->done; }
  bool Valid() const { return state_ != nullptr; }
  const std::shared_ptr<TaskState>& State() const { return state_; }

  bool await_ready() const noexcept { return Done(); }
  void await_suspend(Task::Handle waiter) const;
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<TaskState> state_;
};

namespace detail {
void SetWait(Task::Handle task, TaskWait wait);
void SetWaitSeconds(Task::Handle task, float seconds);
void SetWaitCondition(Task::Handle task, std::function<bool()> condition);
}  // namespace detail

// Resumes on a later frame, after the every-frame callbacks.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle task) const { detail::SetWait(task, TaskWait::NextFrame); }
  void await_resume() const noexcept {}
};

// Resumes at the end of this frame, after the GUI pass.
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle task) const { detail::SetWait(task, TaskWait::EndOfFrame); }
  void await_resume() const noexcept {}
};

// Resumes on the first later frame whose engine time has passed the given seconds.
struct WaitSeconds {
  float seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle task) const { detail::SetWaitSeconds(task, seconds); }
  void await_resume() const noexcept {}
};

// Checked once a frame, from the next frame on, after the every-frame callbacks.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle task) const { detail::SetWaitCondition(task, condition); }
  void await_resume() const noexcept {}
};

// Something that finishes later, such as a request; a task waits for it with `co_await WaitFor(x)`.
class Waitable {
 public:
  virtual ~Waitable() = default;
  virtual bool IsDone() const = 0;
};

inline WaitUntil WaitFor(std::shared_ptr<const Waitable> waitable) {
  return WaitUntil{[w = std::move(waitable)] { return !w || w->IsDone(); }};
}

}  // namespace engine
