#include "platform/engine/log.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace engine {
namespace {

constexpr int kMaxStackFrames = 64;

// Set while a thread runs a sink so a sink that logs does not re-enter itself.
thread_local const Log* tLogInSink = nullptr;
// Set while a thread notifies listeners so a listener that logs does not recurse.
thread_local const Log* tLogNotifying = nullptr;

std::string CaptureStackTrace(int skipFrames) {
  void* frames[kMaxStackFrames];
  const int count = backtrace(frames, kMaxStackFrames);
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
  if (!symbols) return "(stack trace unavailable)";
  std::string trace;
  for (int i = skipFrames; i < count; ++i) {
    trace += symbols.get()[i];
    trace += '\n';
  }
  return trace;
}

LogSink DefaultSink() {
  if (std::getenv("ARMOD_LOG_STDERR") == nullptr) return {};
  return [](LogLevel level, const std::string& text) {
    const std::string_view name = LogLevelName(level);
    std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(name.size()), name.data(), text.c_str());
  };
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "unknown";
}

Log::Log(std::size_t recentCapacity)
    : mainThread_(std::this_thread::get_id()), sink_(DefaultSink()), recentCapacity_(recentCapacity) {}

void Log::Info(std::string_view text) {
  Write(LogLevel::Info, text, {});
}

void Log::Warning(std::string_view text) {
  Write(LogLevel::Warning, text, {});
}

void Log::Error(std::string_view text) {
  // Skip CaptureStackTrace and Error so the trace starts at the caller.
  Write(LogLevel::Error, text, CaptureStackTrace(2));
}

void Log::Write(LogLevel level, std::string_view text, std::string_view stackTrace) {
  LogEntry entry{level, std::string(text), std::string(stackTrace)};
  LogSink sink;
  bool onMainThread = false;
  {
    std::lock_guard lock(mutex_);
    if (recentCapacity_ > 0) {
      if (recent_.size() >= recentCapacity_) recent_.pop_front();
      recent_.push_back(entry);
    }
    sink = sink_;
    onMainThread = std::this_thread::get_id() == mainThread_;
    if (!onMainThread && anyThreadListeners_ > 0) {
      if (held_.size() >= kMaxHeldMessages) {
        held_.pop_front();
        ++droppedHeld_;
      }
      held_.push_back(entry);
    }
  }
  if (sink && tLogInSink != this) {
    std::lock_guard sinkLock(sinkMutex_);
    tLogInSink = this;
    try {
      sink(level, entry.text);
    } catch (...) {
      // A failing sink must not take the caller down; there is nowhere left to report it.
    }
    tLogInSink = nullptr;
  }
  if (onMainThread) Notify(entry, false);
}

void Log::DeliverOtherThreads() {
  std::deque<LogEntry> held;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    held.swap(held_);
    dropped = std::exchange(droppedHeld_, 0);
  }
  if (dropped > 0) {
    Warning(std::to_string(dropped) +
            " log messages of other threads were dropped before they could be handed "
            "over");
  }
  for (const LogEntry& entry : held) Notify(entry, true);
}

void Log::Notify(const LogEntry& entry, bool otherThreadsOnly) {
  if (tLogNotifying == this) return;
  tLogNotifying = this;
  std::vector<ListenerSlot> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = listeners_;
  }
  for (const ListenerSlot& slot : snapshot) {
    if (otherThreadsOnly && slot.threads != LogThreads::Any) continue;
    {
      // A listener removed by an earlier one during this round must not run.
      std::lock_guard lock(mutex_);
      bool stillRegistered = false;
      for (const ListenerSlot& current : listeners_) {
        if (current.token == slot.token) {
          stillRegistered = true;
          break;
        }
      }
      if (!stillRegistered) continue;
    }
    try {
      (*slot.listener)(entry.text, entry.stackTrace, entry.level);
    } catch (...) {
      // Swallowed on purpose: reporting it through the log would notify the same listener again.
    }
  }
  tLogNotifying = nullptr;
}

ListenerToken Log::AddListener(LogListener listener, LogThreads threads) {
  std::lock_guard lock(mutex_);
  const ListenerToken token = nextToken_++;
  listeners_.push_back({token, std::make_shared<LogListener>(std::move(listener)), threads});
  if (threads == LogThreads::Any) ++anyThreadListeners_;
  return token;
}

void Log::RemoveListener(ListenerToken token) {
  std::shared_ptr<LogListener> removed;  // destroyed after unlocking, so its captures may use the log
  std::lock_guard lock(mutex_);
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->token == token) {
      removed = std::move(it->listener);
      if (it->threads == LogThreads::Any && --anyThreadListeners_ == 0) {
        held_.clear();
        droppedHeld_ = 0;
      }
      listeners_.erase(it);
      return;
    }
  }
}

void Log::SetMainThread(std::thread::id mainThread) {
  std::lock_guard lock(mutex_);
  mainThread_ = mainThread;
}

void Log::SetSink(LogSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

std::vector<LogEntry> Log::Recent() const {
  std::lock_guard lock(mutex_);
  return {recent_.begin(), recent_.end()};
}

}  // namespace engine
