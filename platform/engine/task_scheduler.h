#pragma once
// Runs the frame tasks of one engine: starts them, resumes them at their frame steps, ends them.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/engine/task.h"

namespace engine {

class Engine;

class TaskScheduler {
 public:
  explicit TaskScheduler(Engine& engine) : engine_(engine) {}
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;
  ~TaskScheduler();

  TaskHandle Start(Script& owner, Task task);
  // A running task ends at its next wait; any other ends now and its coroutine frame is released.
  void Stop(const std::shared_ptr<TaskState>& task);
  void StopAllOf(const Script& owner);
  // Frame step 6: next-frame, seconds and condition waits.
  void ResumeFrameWaits();
  // Frame step 10.
  void ResumeEndOfFrame();

  std::size_t LiveCount() const;
  std::int64_t CurrentFrame() const;
  double CurrentTime() const;

 private:
  void Resume(const std::shared_ptr<TaskState>& task);
  void Finish(const std::shared_ptr<TaskState>& task);
  void Compact();
  struct PendingWait {
    std::shared_ptr<TaskState> task;
    std::uint64_t serial;
  };
  std::vector<PendingWait> Snapshot(TaskWait kind) const;

  Engine& engine_;
  std::vector<std::shared_ptr<TaskState>> tasks_;
  int passDepth_ = 0;
};

}  // namespace engine
