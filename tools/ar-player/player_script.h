#pragma once
// The desktop player's script: one command a line, run against the module frame by frame. Every line is
// read before the first frame, so a bad line stops the run before anything happens.

#include <chrono>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/include/armod/module.h"
#include "app/include/armod/simulated_device.h"
#include "platform/engine/engine.h"
#include "tools/ar-player/player_frame_stats.h"
#include "tools/ar-player/player_grammar.h"

namespace armod {

struct ScriptResult {
  enum Status { Finished = 0, CheckFailed = 1, BadScript = 2 } status = Finished;
  std::string message;
  int frames = 0;
};

// What a script drives: an engine prepared as the module prepares it, its simulated device, and the step
// that runs one frame (the module's own, so its clock follows).
struct PlayerTarget {
  engine::Engine& engine;
  Simulators simulators;
  std::function<void(float deltaSeconds)> step;

  static PlayerTarget Of(Module& module);
};

struct PlayerOptions {
  float frameSeconds = 1.0f / 60.0f;
  // Frames paced by the wall clock instead of run as fast as possible. Frames run as fast as possible
  // each wait first until the module's work on other threads has finished (archive reads, picture
  // decodes, copies), so a script meets every result at the same frame however busy the machine is.
  bool realtime = false;
  // Where inspect writes its lines; none for standard error.
  std::ostream* inspect = nullptr;
  // Where every queued popup message is written, one JSON line each; none for nowhere.
  std::ostream* popups = nullptr;
  // Remarks that are no failure, such as keys typed with no field focused; none for standard error.
  std::ostream* notes = nullptr;
  // Where each frame's main-thread cost goes; none for nowhere.
  FrameStats* frameStats = nullptr;
  // Presses a key of the player's window by name (see the key command); false for a name it does not
  // know. None without a window.
  std::function<bool(const std::string& key)> windowKey;
};

class PlayerScript;

// A check's answer: what was expected, and what was found when it was not.
struct CheckResult {
  bool ok = false;
  std::string expected;
  std::string found;
};

// One script command. `parse` reads the line's arguments (throwing ScriptLineError for a bad line) before
// any frame runs, and returns what the command does; that returns a failure text, or none.
struct PlayerCommand {
  using Action = std::function<std::optional<std::string>(PlayerScript&)>;
  const char* name;
  const char* arguments;  // for the help, such as "[-n N] PATH STATE"
  const char* help;       // one line
  std::function<Action(ScriptWords& words, PlayerScript& script)> parse;
};

class PlayerScript {
 public:
  static constexpr int kDefaultWaitFrames = 600;
  static constexpr const char* kBridgeObject = "NativeMessageBridge";
  // The bridge's line for every load report, whatever the platform's call-outs do.
  static constexpr const char* kLoadReportLine = "=====OnModelLoadFinish";

  // Finds the first log line at or after `from` that contains `text`; its index, or none.
  using LogSearch = std::function<std::optional<std::size_t>(std::size_t from, const std::string& text)>;

  PlayerScript(PlayerTarget target, PlayerOptions options, LogSearch search);

  // Runs after every frame with the count of frames so far; returning false ends the run as finished (the
  // player's window was closed).
  void SetFrameHook(std::function<bool(int frames)> hook) { frameHook_ = std::move(hook); }
  // The frame hook ended the run.
  bool Ended() const { return ended_; }

  ScriptResult Run(const std::vector<std::string>& script);
  // Reads every line as Run does, running nothing: a BadScript result, or Finished.
  ScriptResult Check(const std::vector<std::string>& script);

  static std::vector<std::string> ReadLines(std::istream& in);
  // Every command (and every sim command) with its arguments and one line of help.
  static std::string CommandHelp();
  static const std::vector<PlayerCommand>& Commands();
  static const std::vector<PlayerCommand>& SimCommands();

  // --- for the commands ---
  engine::Engine& Engine() { return target_.engine; }
  const Simulators& Sims() const { return target_.simulators; }
  int Frames() const { return frames_; }
  int Line() const { return line_; }
  void RunFrames(int count);
  void Send(const std::string& object, const std::string& operation, std::optional<std::string> argument);
  // Runs frames until `check` holds, at most `limit`; looks at the present frame first.
  std::optional<std::string> WaitFor(int limit, const std::function<CheckResult()>& check);
  static std::optional<std::string> Expect(const CheckResult& result);
  // The point on screen, or a failure text when the point's object is absent or has no screen position.
  std::optional<engine::Vector2> Resolve(const ScreenPoint& point, std::string& failure);
  // Fingers the script holds down, by id, where they are; tap and drag lift finger 0 when they end.
  std::map<int, engine::Vector2>& HeldFingers() { return held_; }
  bool FindLog(const std::string& text);
  // The index of the first log line after the last match that contains `text`, without taking it as a match.
  std::optional<std::size_t> PeekLog(const std::string& text) const;
  // Takes the log line at `index` as the last match.
  void TakeLog(std::size_t index) { searchFrom_ = index + 1; }
  // Popup messages queued since the one the previous wait-popup matched: the first that contains `text`.
  bool FindPopup(const std::string& text, std::string& lastQueued);
  std::ostream& InspectOut();
  std::ostream& Notes();
  const PlayerOptions& Options() const { return options_; }

 private:
  struct Step {
    int line;
    PlayerCommand::Action action;
  };
  ScriptResult Parse(const std::vector<std::string>& script, std::vector<Step>& steps);
  void WritePopups();

  PlayerTarget target_;
  PlayerOptions options_;
  LogSearch search_;
  using Clock = std::chrono::steady_clock;
  // When the previous frame ran, for pacing by the wall clock.
  std::optional<Clock::time_point> lastFrame_;
  std::size_t searchFrom_ = 0;
  std::size_t popupFrom_ = 0;
  std::size_t popupsWritten_ = 0;
  std::map<int, engine::Vector2> held_;
  int frames_ = 0;
  std::function<bool(int)> frameHook_;
  bool ended_ = false;
  int line_ = 0;
};

// A script that tours the content of a configuration: start, every model loaded, each picture recognised
// and lost, a tap on a model, the module's snapshot, the player's own
// snapshot at `snapshotPath` (none when empty) with a model on its picture, close.
std::vector<std::string> TourScript(const std::vector<std::string>& modelNames,
                                    const std::vector<bool>& locked, int screenWidth, int screenHeight,
                                    const std::string& snapshotPath = "");

}  // namespace armod
