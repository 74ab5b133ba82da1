#pragma once
// A diagnostic overlay of the engine log: every message, with its stack trace, goes to a text file of its
// own in the app data folder, and the latest information lines are drawn in red on a dark band in the lower
// part of the screen, above the scenes' bottom row of controls and clear of their status panels at the top.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/engine_static.h"
#include "platform/engine/log.h"
#include "platform/engine/operation.h"
#include "platform/engine/script.h"

namespace engine {
class Engine;
}

class DebugTest : public engine::Script {
 public:
  static constexpr std::size_t kMaxLines = 21;
  // The band's lower edge in pixels from the bottom of the screen, above the demos' row of controls.
  static constexpr float kBandBottom = 200;
  // The lines' size on a screen 1080 pixels wide; they scale with the screen's width.
  static constexpr int kFontSize = 26;
  static constexpr engine::Color kBandColor{0, 0, 0, 0.55f};
  // Entries held for the file while it cannot be written; the oldest go first.
  static constexpr std::size_t kMaxWaiting = 10000;

  // Appends `text` to the file at `path`; sets `written` to the bytes the file took, also when it throws.
  using Writer = std::function<void(const std::string& path, std::string_view text, std::size_t& written)>;

  // The log file of this instance: the app data folder / "yyyyMMddHHmmss.txt" of its creation, with "_2",
  // "_3", ... before ".txt" when that name is on disk or was taken before in this run.
  std::string outpath;

  // Adds one on-screen line: the values' texts joined by ", ". Safe from any thread.
  static void Log(const std::vector<engine::Value>& objs);
  // Receives every engine log message, also those written on other threads (handed over on the main thread).
  void HandleLog(const std::string& logString, const std::string& stackTrace, engine::LogLevel type);

  // The lines on screen, oldest first.
  static std::vector<std::string> Lines();
  // The entries waiting for the file, oldest first.
  static std::vector<std::string> WaitingEntries();

  // Replaces how the file is appended to (tests put a failing disk here).
  void SetWriter(Writer writer) { writer_ = std::move(writer); }

 protected:
  void OnCreated() override;
  void OnBeforeFirstFrame() override;
  void OnFrame() override;
  void OnGui() override;
  void OnAppQuit() override;
  void OnDestroyed() override;

 private:
  struct WaitingEntry {
    std::string line;              // the entry with its line break
    std::size_t droppedCount = 0;  // above 0: the line that tells how many entries were dropped
  };
  // Shared by every instance of one engine; the lists outlive any one of them, but not their engine.
  struct SharedLists {
    std::mutex mutex;
    std::deque<std::string> mLines;
    std::deque<WaitingEntry> mWriteTxt;
    std::size_t frontWritten = 0;  // bytes of the first waiting line already in a file
    std::size_t dropped = 0;       // entries dropped since the last count was queued
  };
  static inline engine::EngineStatic<std::shared_ptr<SharedLists>> shared_{"DebugTest.mLines and mWriteTxt"};

  static void AddLine(SharedLists& lists, std::string text, engine::Engine* engine);
  void Queue(std::string_view entry);
  // One open of the file; the lines it took leave the waiting list. Raises the first failure of a row.
  void WriteWaiting();
  void StopListening();

  // The engine's shared lists; lists of its own when another engine in the process holds them.
  std::shared_ptr<SharedLists> lists_;
  Writer writer_;
  engine::ListenerToken listener_ = 0;
  bool listening_ = false;
  bool failing_ = false;
};
