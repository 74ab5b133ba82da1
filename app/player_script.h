#pragma once
// The desktop player's script: one command a line, run against the module frame by frame.

#include <chrono>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "include/armod/module.h"

namespace armod {

struct ScriptResult {
  enum Status { Finished = 0, WaitFailed = 1, BadScript = 2 } status = Finished;
  std::string message;
  int frames = 0;
};

class PlayerScript {
 public:
  static constexpr int kDefaultWaitFrames = 600;
  static constexpr const char* kBridgeObject = "NativeMessageBridge";
  // The bridge's line for every load report, whatever the platform's call-outs do.
  static constexpr const char* kLoadReportLine = "=====OnModelLoadFinish";

  // Finds the first log line at or after `from` that contains `text`; its index, or none.
  using LogSearch = std::function<std::optional<std::size_t>(std::size_t from, const std::string& text)>;

  // `frameSeconds` is the step of every frame; with `realtime` frames are paced by the wall clock instead.
  PlayerScript(Module& module, float frameSeconds, bool realtime, LogSearch search)
      : module_(module), frameSeconds_(frameSeconds), realtime_(realtime), search_(std::move(search)) {}

  // Checks every line first, so a bad line stops the run before anything happens.
  ScriptResult Run(const std::vector<std::string>& script);

  static std::vector<std::string> ReadLines(std::istream& in);

 private:
  struct Command {
    int line;
    std::string name;
    std::string argument;
  };
  static std::string Check(const Command& command);
  ScriptResult Execute(const Command& command);
  // Frames until the next load report; fails at once when the module names the model as failed.
  ScriptResult WaitForLoad(const Command& command);
  void RunFrames(int count);

  Module& module_;
  float frameSeconds_;
  bool realtime_;
  LogSearch search_;
  using Clock = std::chrono::steady_clock;
  // When the previous frame ran, for pacing by the wall clock.
  std::optional<Clock::time_point> lastFrame_;
  std::size_t searchFrom_ = 0;
  int frames_ = 0;
};

// A script that tours the content of a configuration: start, every model loaded, each picture recognised
// and lost, a tap on a model, a snapshot, close.
std::vector<std::string> TourScript(const std::vector<std::string>& modelNames,
                                    const std::vector<bool>& locked, int screenWidth, int screenHeight);

}  // namespace armod
