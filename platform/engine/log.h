#pragma once

// The engine's log: collects messages with their stack traces, hands main-thread messages to listeners and
// every message to a sink and a bounded in-memory history; listeners that ask also get the messages of other
// threads, handed over on the main thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
  std::string stackTrace;
};

using LogListener = std::function<void(const std::string& text, const std::string& stackTrace, LogLevel)>;
using LogSink = std::function<void(LogLevel, const std::string&)>;
using ListenerToken = std::uint64_t;

// Which messages a listener receives.
enum class LogThreads {
  Main,  // only those written on the main thread, as they are written
  Any,   // also those of other threads, handed over on the main thread by DeliverOtherThreads
};

// Returns "info", "warning" or "error".
std::string_view LogLevelName(LogLevel level);

// One per engine instance. All members are safe to call from any thread.
//
// Listeners receive messages written on the main thread (the constructing thread unless changed with
// SetMainThread), in the order they were added; an exception thrown by a listener is swallowed. Messages
// from any thread go to the sink and the recent-message history. Messages written on other threads are held
// for the listeners added with LogThreads::Any (only while there is one), at most kMaxHeldMessages of them;
// DeliverOtherThreads hands them over in the order they were written, after a warning that counts the
// oldest ones dropped beyond that bound.
//
// Default sink: when the environment variable ARMOD_LOG_STDERR is set (to anything) at construction, lines
// "[info] text" / "[warning] text" / "[error] text" go to stderr; otherwise messages are only kept in memory,
// because an embedded library must not write to the host app's console uninvited.
class Log {
 public:
  static constexpr std::size_t kDefaultRecentCapacity = 1000;
  static constexpr std::size_t kMaxHeldMessages = 10000;

  explicit Log(std::size_t recentCapacity = kDefaultRecentCapacity);
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void Info(std::string_view text);
  void Warning(std::string_view text);
  // Captures the caller's stack trace as the entry's stack trace.
  void Error(std::string_view text);
  void Write(LogLevel level, std::string_view text, std::string_view stackTrace);

  ListenerToken AddListener(LogListener listener, LogThreads threads = LogThreads::Main);
  // Unknown tokens are ignored. Safe from inside a listener, also for the running listener itself.
  void RemoveListener(ListenerToken token);

  // Messages a listener writes while being notified reach the sink and history but not the listeners,
  // so a listener that logs cannot recurse.
  void SetMainThread(std::thread::id mainThread);
  // An empty sink discards messages. Messages the sink itself writes to this log skip the sink.
  void SetSink(LogSink sink);

  std::vector<LogEntry> Recent() const;

  // Main thread only; the engine calls it at the start of every frame.
  void DeliverOtherThreads();

 private:
  struct ListenerSlot {
    ListenerToken token;
    std::shared_ptr<LogListener> listener;
    LogThreads threads;
  };

  void Notify(const LogEntry& entry, bool otherThreadsOnly);

  std::mutex sinkMutex_;  // serialises sink calls so a sink need not be thread-safe

  mutable std::mutex mutex_;
  std::thread::id mainThread_;
  LogSink sink_;
  std::vector<ListenerSlot> listeners_;
  ListenerToken nextToken_ = 1;
  std::deque<LogEntry> recent_;
  std::size_t recentCapacity_;
  std::size_t anyThreadListeners_ = 0;
  std::deque<LogEntry> held_;  // other threads' messages for the LogThreads::Any listeners
  std::size_t droppedHeld_ = 0;
};

}  // namespace engine
