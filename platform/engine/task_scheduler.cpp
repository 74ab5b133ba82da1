/*
 * Runs the frame tasks of scripts: starts them, records what each one waits for, and resumes it
 * when that wait is over. A co_await stores the wait in the task's TaskState, and the two passes,
 * one for frame waits and one for the end of the frame, resume what is due. A task waiting for
 * another task is resumed by Finish() of that task instead. Finished tasks stay listed until
 * Compact() drops them.
 */
#include "platform/engine/task_scheduler.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"

namespace engine {

namespace {
TaskState& StateOf(Task::Handle task) {
  TaskState* state = task.promise().state;
  if (!state) throw std::logic_error("a frame task waited before it was started by a script");
  return *state;
}
}  // namespace

namespace detail {
void SetWait(Task::Handle task, TaskWait wait) {
  TaskState& state = StateOf(task);
  state.wait = wait;
  // A new serial tells this wait from an earlier one of the same task, which a running pass may
  // still hold in its snapshot.
  ++state.waitSerial;
  state.waitFrame = state.scheduler->CurrentFrame();
}

void SetWaitSeconds(Task::Handle task, float seconds) {
  SetWait(task, TaskWait::Seconds);
  TaskState& state = StateOf(task);
  // With engine time 2.0 and 0.5 seconds, the task is due in the first later frame whose time is
  // at least 2.5.
  state.resumeTime = state.scheduler->CurrentTime() + seconds;
}

void SetWaitCondition(Task::Handle task, std::function<bool()> condition) {
  SetWait(task, TaskWait::Condition);
  StateOf(task).condition = std::move(condition);
}
}  // namespace detail

void TaskHandle::await_suspend(Task::Handle waiter) const {
  detail::SetWait(waiter, TaskWait::Task);
  TaskState& state = StateOf(waiter);
  state.awaited = state_;
  // The waiter holds the awaited state strongly but is itself listed weakly, so the two never keep
  // each other alive.
  state_->waiters.push_back(state.self);
}

TaskScheduler::~TaskScheduler() {
  for (auto& task : tasks_) {
    // Destroys the coroutines directly rather than through Finish(), so no waiter is resumed
    // during teardown.
    if (task->coroutine) std::exchange(task->coroutine, {}).destroy();
    task->done = true;
  }
}

std::int64_t TaskScheduler::CurrentFrame() const {
  return engine_.Time().frameCount;
}
double TaskScheduler::CurrentTime() const {
  return engine_.Time().time;
}

TaskHandle TaskScheduler::Start(Script& owner, Task task) {
  Task::Handle coroutine = task.Release();
  if (!coroutine) throw std::invalid_argument("StartTask: the task is empty (already started or moved from)");
  auto state = std::make_shared<TaskState>();
  state->coroutine = coroutine;
  state->owner = &owner;
  state->scheduler = this;
  state->self = state;
  coroutine.promise().state = state.get();
  // Listed before its first run, so that StopAllOf() finds the task even when called from inside
  // it.
  tasks_.push_back(state);
  Resume(state);
  return TaskHandle(state);
}

void TaskScheduler::Resume(const std::shared_ptr<TaskState>& task) {
  if (task->done || !task->coroutine) return;
  // The old wait is cleared before resuming, because the coroutine records its next wait during
  // resume() and clearing afterwards would erase it.
  task->wait = TaskWait::None;
  task->condition = nullptr;
  task->awaited.reset();
  task->running = true;
  task->coroutine.resume();
  task->running = false;
  Task::promise_type& promise = task->coroutine.promise();
  // An exception ends only this task: it is logged, and tasks waiting for this one still resume
  // through Finish().
  if (promise.error) {
    std::exception_ptr error = std::exchange(promise.error, nullptr);
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      engine_.LogException(e.what());
    } catch (...) {
      engine_.LogException("unknown exception in a frame task");
    }
    Finish(task);
    return;
  }
  if (task->coroutine.done() || task->stopRequested) Finish(task);
}

void TaskScheduler::Finish(const std::shared_ptr<TaskState>& task) {
  if (task->done) return;
  // Set first, so a nested Finish() of the same task, for instance from a destructor of its
  // locals, returns at once.
  task->done = true;
  task->condition = nullptr;
  task->awaited.reset();
  // Released before the waiters run, so the task's locals are gone when anyone sees it done.
  if (task->coroutine) std::exchange(task->coroutine, {}).destroy();
  auto waiters = std::move(task->waiters);
  // Waiters continue inside this call, not in the next frame. One that has ended or been destroyed
  // meanwhile is skipped.
  for (auto& weak : waiters) {
    auto waiter = weak.lock();
    if (waiter && !waiter->done && waiter->wait == TaskWait::Task) Resume(waiter);
  }
  if (passDepth_ == 0) Compact();
}

void TaskScheduler::Stop(const std::shared_ptr<TaskState>& task) {
  if (!task || task->done) return;
  // A coroutine may be destroyed only while suspended, so a task that stops itself runs on to its
  // next wait or its end, where Resume() finishes it.
  if (task->running) {
    task->stopRequested = true;
    return;
  }
  Finish(task);
}

void TaskScheduler::StopAllOf(const Script& owner) {
  // Collected first because Stop() can compact tasks_, which would invalidate a loop running over
  // it.
  std::vector<std::shared_ptr<TaskState>> owned;
  for (const auto& task : tasks_) {
    if (task->owner == &owner && !task->done) owned.push_back(task);
  }
  for (const auto& task : owned) Stop(task);
}

std::vector<TaskScheduler::PendingWait> TaskScheduler::Snapshot(TaskWait kind) const {
  std::vector<PendingWait> pending;
  for (const auto& task : tasks_) {
    if (task->done || task->running) continue;
    // Any kind but EndOfFrame selects the whole group of frame waits. Tasks waiting for another
    // task match neither group.
    const bool matches = kind == TaskWait::EndOfFrame
                             ? task->wait == TaskWait::EndOfFrame
                             : task->wait == TaskWait::NextFrame || task->wait == TaskWait::Seconds ||
                                   task->wait == TaskWait::Condition;
    if (matches) pending.push_back({task, task->waitSerial});
  }
  return pending;
}

void TaskScheduler::ResumeFrameWaits() {
  if (tasks_.empty()) return;
  const std::int64_t frame = CurrentFrame();
  const double now = CurrentTime();
  ++passDepth_;
  for (const PendingWait& pending : Snapshot(TaskWait::NextFrame)) {
    const auto& task = pending.task;
    // An earlier resume in this pass may have ended the task or moved it to a new wait, which the
    // serial reveals. A wait begun in frame 10 is passed over until frame 11.
    if (task->done || task->running || task->waitSerial != pending.serial || task->waitFrame >= frame)
      continue;
    bool ready = false;
    switch (task->wait) {
      case TaskWait::NextFrame:
        ready = true;
        break;
      case TaskWait::Seconds:
        ready = now >= task->resumeTime;
        break;
      case TaskWait::Condition:
        // An empty condition counts as met; ready stays false unless the condition returns true.
        engine_.Protected([&] { ready = !task->condition || task->condition(); });
        break;
      default:
        break;
    }
    if (ready) Resume(task);
  }
  --passDepth_;
  Compact();
}

void TaskScheduler::ResumeEndOfFrame() {
  if (tasks_.empty()) return;
  ++passDepth_;
  // A task that starts waiting during this pass waits for the next frame's end.
  for (const PendingWait& pending : Snapshot(TaskWait::EndOfFrame)) {
    const auto& task = pending.task;
    if (!task->done && !task->running && task->waitSerial == pending.serial) Resume(task);
  }
  --passDepth_;
  Compact();
}

void TaskScheduler::Compact() {
  std::erase_if(tasks_, [](const std::shared_ptr<TaskState>& t) { return t->done; });
}

std::size_t TaskScheduler::LiveCount() const {
  // Tasks that ended during a pass remain listed until it compacts, so they are filtered out here.
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->done; }));
}

}  // namespace engine
