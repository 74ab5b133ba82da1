/*
 * Runs a player script against an engine, frame by frame. Parse turns the lines into steps whose
 * actions are called only once the whole script has parsed; Run then calls them in order and stops
 * at the first failure or when the run is ended. Actions move time on through RunFrames, which
 * also feeds the frame statistics, the popup output and the frame hook. Log and popup searches
 * keep their own positions, so a match is used up once found. TourScript writes a ready script for
 * the same commands.
 */
#include "tools/ar-player/player_script.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/ar/message_popup.h"
#include "platform/engine/float_text.h"
#include "tools/ar-player/scene_query.h"

namespace armod {

PlayerTarget PlayerTarget::Of(Module& module) {
  // The step function holds the module by reference, so the module must outlive the target.
  return {module.Engine(), SimulatorsOf(module.Engine()), [&module](float delta) { module.Step(delta); }};
}

PlayerScript::PlayerScript(PlayerTarget target, PlayerOptions options, LogSearch search)
    : target_(std::move(target)), options_(options), search_(std::move(search)) {}

std::vector<std::string> PlayerScript::ReadLines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // getline cuts at the line feed only, so a file with CRLF endings leaves a carriage return
    // that would become part of the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string PlayerScript::CommandHelp() {
  std::ostringstream out;
  const auto list = [&out](const std::vector<PlayerCommand>& commands, const std::string& prefix) {
    for (const PlayerCommand& c : commands) {
      std::string head = prefix + c.name;
      if (*c.arguments) head += std::string(" ") + c.arguments;
      out << "  " << head;
      // Help starts at column 46 after the indent: a head of 12 characters gets 34 spaces, one of
      // 46 or more gets a single space.
      out << std::string(head.size() < 46 ? 46 - head.size() : 1, ' ') << c.help << "\n";
    }
  };
  list(Commands(), "");
  list(SimCommands(), "sim ");
  return out.str();
}

ScriptResult PlayerScript::Check(const std::vector<std::string>& script) {
  // The steps are dropped unrun; parsing alone finds the errors that Run would report as
  // BadScript.
  std::vector<Step> steps;
  return Parse(script, steps);
}

ScriptResult PlayerScript::Run(const std::vector<std::string>& script) {
  std::vector<Step> steps;
  // A bad line anywhere returns here, before the first action is called.
  if (ScriptResult parsed = Parse(script, steps); parsed.status != ScriptResult::Finished) return parsed;
  for (const Step& step : steps) {
    // RunFrames puts this line number on the frame costs it records.
    line_ = step.line;
    if (std::optional<std::string> failure = step.action(*this)) {
      return {ScriptResult::CheckFailed, "line " + std::to_string(step.line) + ": " + *failure, frames_};
    }
    // A run ended by the frame hook stops early but still counts as Finished.
    if (ended_) break;
  }
  return {ScriptResult::Finished, "", frames_};
}

ScriptResult PlayerScript::Parse(const std::vector<std::string>& script, std::vector<Step>& steps) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const std::string& line = script[i];
    // Skipped lines still count, so the numbers in messages match the script's own lines. Only a #
    // in the first column makes a comment.
    if (line.empty() || line[0] == '#') continue;
    const int number = static_cast<int>(i + 1);
    // Without a space this is npos, and substr then takes the whole line as the name.
    const std::size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    const auto& commands = Commands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&name](const PlayerCommand& c) { return name == c.name; });
    if (command == commands.end()) {
      return {ScriptResult::BadScript, "line " + std::to_string(number) + ": unknown command '" + name + "'",
              0};
    }
    ScriptWords words(space == std::string::npos ? std::string_view()
                                                 : std::string_view(line).substr(space + 1));
    try {
      line_ = number;
      steps.push_back({number, command->parse(words, *this)});
    } catch (const ScriptLineError& e) {
      // The sim commands name their own usage.
      std::string usage;
      if (name != "sim")
        usage =
            std::string(" (") + command->name + (*command->arguments ? " " : "") + command->arguments + ")";
      return {ScriptResult::BadScript, "line " + std::to_string(number) + ": " + e.what() + usage, 0};
    }
  }
  return {ScriptResult::Finished, "", 0};
}

void PlayerScript::RunFrames(int count) {
  for (int i = 0; i < count; ++i) {
    float step = options_.frameSeconds;
    if (options_.realtime) {
      // The first frame has no earlier one to measure from, so it starts the clock here and sleeps
      // one full frame.
      if (!lastFrame_) lastFrame_ = Clock::now();
      std::this_thread::sleep_until(*lastFrame_ + std::chrono::duration<float>(options_.frameSeconds));
      const Clock::time_point now = Clock::now();
      // The step is the time that really passed: with 0.02 s frames, one that took 0.05 s makes
      // the next step about 0.05 s, without a sleep.
      step = std::chrono::duration<float>(now - *lastFrame_).count();
      lastFrame_ = now;
    }
    // Tested before each step, so the frame whose hook returned false is the last, in this loop
    // and in later calls.
    if (ended_) return;
    // With a fixed step, each frame first waits for work on other threads, so its result depends
    // less on how fast they run. A wait that fails is noted and the frame still runs.
    if (!options_.realtime && !target_.engine.WaitIdle()) {
      Notes() << "ar-player: work on other threads still runs after 30 s; frame " << frames_ + 1
              << " goes on without it\n";
    }
    if (options_.frameStats) {
      // The readings sit directly around the step, which keeps the sleep, the idle wait and the
      // popup output out of the cost.
      const std::int64_t scenesBefore = target_.engine.ScenesBuilt();
      const Clock::time_point wallBefore = Clock::now();
      const double cpuBefore = FrameStats::ThreadCpuMs();
      target_.step(step);
      const double cpuMs = FrameStats::ThreadCpuMs() - cpuBefore;
      const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - wallBefore).count();
      // frames_ is raised only afterwards, hence the + 1; a changed scene count marks the frame as
      // one that built a scene.
      options_.frameStats->Record({frames_ + 1, line_, cpuMs, wallMs, target_.engine.ActiveScene().Name(),
                                   target_.engine.ScenesBuilt() != scenesBefore});
    } else {
      target_.step(step);
    }
    ++frames_;
    WritePopups();
    // The hook comes last, so it sees a count that includes this frame and runs after the frame's
    // popups were written.
    if (frameHook_ && !frameHook_(frames_)) ended_ = true;
  }
}

void PlayerScript::Send(const std::string& object, const std::string& operation,
                        std::optional<std::string> argument) {
  target_.engine.SendMessage(object, operation, std::move(argument));
}

std::optional<std::string> PlayerScript::WaitFor(int limit, const std::function<CheckResult()>& check) {
  // Checks before running a frame: a limit of 0 tests once and runs none, a limit of 3 tests up to
  // four times with three frames between.
  for (int waited = 0;; ++waited) {
    const CheckResult result = check();
    // An ended run passes as success, so stopping during a wait is not reported as a failed check.
    if (result.ok || ended_) return std::nullopt;
    if (waited >= limit) {
      return "expected " + result.expected + " within " + std::to_string(limit) + " frames, found " +
             result.found;
    }
    RunFrames(1);
  }
}

std::optional<std::string> PlayerScript::Expect(const CheckResult& result) {
  if (result.ok) return std::nullopt;
  return "expected " + result.expected + ", found " + result.found;
}

std::optional<engine::Vector2> PlayerScript::Resolve(const ScreenPoint& point, std::string& failure) {
  if (!point.target) return point.pixels;
  const std::vector<engine::SceneObject*> matches = FindAll(target_.engine, *point.target);
  if (matches.empty()) {
    failure = "no object at " + point.target->written + " for the point " + point.written;
    return std::nullopt;
  }
  // When several objects match the path, the first one gives the point.
  const ScreenPosition position = ScreenPositionOf(target_.engine, *matches.front());
  if (!position.pixels) {
    failure = point.target->written + " has no point on screen: " + position.problem;
    return std::nullopt;
  }
  return *position.pixels + point.pixels;
}

std::optional<std::size_t> PlayerScript::PeekLog(const std::string& text) const {
  // Leaves searchFrom_ where it is, so a later FindLog can still find the same entry.
  return search_(searchFrom_, text);
}

bool PlayerScript::FindLog(const std::string& text) {
  if (std::optional<std::size_t> found = search_(searchFrom_, text)) {
    // Moves past the match, so two waits for the same text need two log entries.
    searchFrom_ = *found + 1;
    return true;
  }
  return false;
}

bool PlayerScript::FindPopup(const std::string& text, std::string& lastQueued) {
  // Filled in before the search so the caller can say what was there; it names the newest popup
  // held, even one already matched.
  lastQueued = "no popup";
  const ar::MessagePopup* popup = target_.engine.FindService<ar::MessagePopup>();
  if (popup == nullptr) return false;
  const auto& queued = popup->Queued();
  // The number of the oldest popup still held. With 12 counted and 5 held it is 7, so a search due
  // to start at 4 starts at 7, and number 9 is queued[2].
  const std::size_t first = popup->QueuedCount() - queued.size();
  if (!queued.empty()) lastQueued = "\"" + queued.back().text + "\"";
  for (std::size_t i = std::max(popupFrom_, first); i < popup->QueuedCount(); ++i) {
    if (queued[i - first].text.find(text) != std::string::npos) {
      popupFrom_ = i + 1;
      return true;
    }
  }
  return false;
}

void PlayerScript::WritePopups() {
  if (options_.popups == nullptr) return;
  const ar::MessagePopup* popup = target_.engine.FindService<ar::MessagePopup>();
  if (popup == nullptr) return;
  const auto& queued = popup->Queued();
  const std::size_t first = popup->QueuedCount() - queued.size();
  // Uses a position apart from popupFrom_, so writing a popup out does not hide it from FindPopup.
  for (std::size_t i = std::max(popupsWritten_, first); i < popup->QueuedCount(); ++i) {
    const ar::MessagePopup::Message& m = queued[i - first];
    std::string text = "{\"seconds\":" + engine::FloatToText(m.seconds) + ",\"text\":";
    text += JsonQuoted(m.text);
    (*options_.popups) << text << "}\n";
  }
  popupsWritten_ = popup->QueuedCount();
  options_.popups->flush();
}

std::ostream& PlayerScript::InspectOut() {
  return options_.inspect ? *options_.inspect : std::cerr;
}

std::ostream& PlayerScript::Notes() {
  return options_.notes ? *options_.notes : std::cerr;
}

// locked is read by the model's index, so it needs an entry for each name.
std::vector<std::string> TourScript(const std::vector<std::string>& modelNames,
                                    const std::vector<bool>& locked, int screenWidth, int screenHeight,
                                    const std::string& snapshotPath) {
  // Only the module's own log lines are waited for: the call-outs write none on iOS.
  std::vector<std::string> s = {"# a tour of the content", "StartAR", "wait-log =====KavoStart"};
  // These waits come before the first show, so each model is loaded before its picture appears.
  for (const std::string& name : modelNames) s.push_back("wait-load " + name);
  const std::string centre = std::to_string(screenWidth / 2) + " " + std::to_string(screenHeight / 2);
  bool tapped = false;
  for (std::size_t i = 0; i < modelNames.size(); ++i) {
    const std::string& name = modelNames[i];
    s.push_back("show " + name);
    s.push_back("wait-log =====RecognizeSuccess " + name);
    // One tap is enough for the tour; it goes to the first model that is not locked, and there is
    // none when all are locked.
    if (!tapped && !locked[i]) {
      s.push_back("tap " + centre);
      s.push_back("wait-log =====OnClickModelName");
      tapped = true;
    }
    s.push_back("hide " + name);
    s.push_back("wait-log =====RecognizeLose");
  }
  // The snapshot shows a model on its picture.
  const std::string shown = modelNames.empty() ? "" : modelNames.front();
  // The loop hid each model again, so the first is shown once more and given five frames before
  // the recording and the snapshot.
  if (!snapshotPath.empty() && !shown.empty()) {
    s.push_back("show " + shown);
    s.push_back("wait-log =====RecognizeSuccess " + shown);
    s.push_back("frames 5");
  }
  s.push_back("CameraRecording");
  s.push_back("wait-log =====NativeMessageBridge.SaveToAlbom");
  if (!snapshotPath.empty()) s.push_back("snapshot " + snapshotPath);
  // The same condition as for the show above, so the two stay paired.
  if (!snapshotPath.empty() && !shown.empty()) {
    s.push_back("hide " + shown);
    s.push_back("wait-log =====RecognizeLose");
  }
  s.push_back("CloseAR");
  s.push_back("frames 2");
  return s;
}

}  // namespace armod
