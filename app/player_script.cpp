/*
 * Runs a text script against the module. Run turns the lines into commands and has Check vet them
 * all, and then Execute carries them out in order until one fails. Execute ignores the results of
 * the parsers because Check has accepted the same arguments with them, so the two must change
 * together. Time passes only through RunFrames, which steps the module and counts the frames. The
 * waits share searchFrom_, a position in the log that moves past each match. TourScript writes a
 * script in the same language.
 */
#include "player_script.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <sstream>
#include <thread>

#include <iostream>

#include "platform/ar/image_target.h"
#include "platform/ar/sim/device_simulator.h"

namespace armod {

namespace {

// The whole text must be the number: "12" passes, while "12x", " 12", "+12" and an empty text
// fail, as does a number too large for int.
bool ParseInt(std::string_view text, int& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Reads a decimal point whatever the locale, so a script means the same on every machine.
bool ParseFloat(std::string_view text, float& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Takes exactly two words: "100 200" passes, "100" and "100 200 300" don't. On failure x and y may
// be left unset.
bool ParsePoint(const std::string& argument, float& x, float& y) {
  std::istringstream in(argument);
  std::string a, b, extra;
  if (!(in >> a >> b) || (in >> extra)) return false;
  return ParseFloat(a, x) && ParseFloat(b, y);
}

// "-n N TEXT" or "TEXT"; TEXT is the rest of the line.
bool ParseWait(const std::string& argument, int& frames, std::string& text) {
  frames = PlayerScript::kDefaultWaitFrames;
  text = argument;
  if (argument.rfind("-n ", 0) != 0) return !text.empty();
  // In "-n 30 ready" the space after the number is at 5, so the count is "30" and the text starts
  // at 6. With no such space there is no text to wait for, and the line is refused.
  const std::size_t numberEnd = argument.find(' ', 3);
  if (numberEnd == std::string::npos) return false;
  if (!ParseInt(std::string_view(argument).substr(3, numberEnd - 3), frames) || frames < 0) return false;
  text = argument.substr(numberEnd + 1);
  return !text.empty();
}

// Each name is both the script's word and the operation sent to the bridge, so it must match the
// bridge's spelling exactly.
const std::vector<std::string> kPlainMessages = {"StartAR", "CloseAR", "ReloadAllModels", "CameraRecording"};
// The argument may be left out; it is then sent as an empty string, whereas the plain messages are
// sent with none.
const std::vector<std::string> kMessagesWithArgument = {"ModelChanged", "SaveToAlbom"};

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::vector<std::string> PlayerScript::ReadLines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Files with Windows line ends leave a '\r' behind, and "frames 2" would then fail as a
    // number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are kept so that an index still gives the line number in the file.
    lines.push_back(line);
  }
  return lines;
}

// Returns the problem, or an empty string for a good line. A name accepted here also needs a
// branch in Execute, where an unknown one would pass as finished without doing anything.
std::string PlayerScript::Check(const Command& c) {
  if (Contains(kPlainMessages, c.name)) return c.argument.empty() ? "" : c.name + " takes no argument";
  if (Contains(kMessagesWithArgument, c.name)) return "";
  if (c.name == "show" || c.name == "hide") return c.argument.empty() ? c.name + " needs a NAME" : "";
  if (c.name == "tap" || c.name == "click") {
    float x, y;
    return ParsePoint(c.argument, x, y) ? "" : c.name + " needs X Y in pixels";
  }
  if (c.name == "frames") {
    int n;
    return ParseInt(c.argument, n) && n >= 0 ? "" : "frames needs a count N >= 0";
  }
  if (c.name == "wait-log" || c.name == "wait-load") {
    int n;
    std::string text;
    return ParseWait(c.argument, n, text) ? "" : c.name + " needs [-n N] " + (c.name == "wait-log" ? "TEXT" : "NAME");
  }
  return "unknown command '" + c.name + "'";
}

ScriptResult PlayerScript::Run(const std::vector<std::string>& script) {
  std::vector<Command> commands;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const std::string& line = script[i];
    // Skipped lines still count towards the number in messages. A '#' starts a comment only as the
    // first character.
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first space only, so "wait-log a b" keeps "a b" as its argument.
    const std::size_t space = line.find(' ');
    Command c{static_cast<int>(i + 1), line.substr(0, space),
              space == std::string::npos ? "" : line.substr(space + 1)};
    if (std::string problem = Check(c); !problem.empty()) {
      return {ScriptResult::BadScript, "line " + std::to_string(c.line) + ": " + problem, 0};
    }
    commands.push_back(std::move(c));
  }
  for (const Command& c : commands) {
    ScriptResult result = Execute(c);
    if (result.status != ScriptResult::Finished) return result;
  }
  return {ScriptResult::Finished, "", frames_};
}

void PlayerScript::RunFrames(int count) {
  for (int i = 0; i < count; ++i) {
    float step = frameSeconds_;
    if (realtime_) {
      // The first frame has none before it, so it is timed from this moment.
      if (!lastFrame_) lastFrame_ = Clock::now();
      std::this_thread::sleep_until(*lastFrame_ + std::chrono::duration<float>(frameSeconds_));
      const Clock::time_point now = Clock::now();
      // The step is the time measured, not the nominal one: if 0.05 s passed since the last frame,
      // the module is stepped by 0.05 and keeps up with the wall clock.
      step = std::chrono::duration<float>(now - *lastFrame_).count();
      lastFrame_ = now;
    }
    module_.Step(step);
    ++frames_;
  }
}

ScriptResult PlayerScript::Execute(const Command& c) {
  engine::Input& input = module_.Engine().GetInput();
  if (Contains(kPlainMessages, c.name)) {
    // A frame follows each message, so the module gets a step before the next command.
    module_.SendMessage(kBridgeObject, c.name);
    RunFrames(1);
  } else if (Contains(kMessagesWithArgument, c.name)) {
    module_.SendMessage(kBridgeObject, c.name, c.argument);
    RunFrames(1);
  } else if (c.name == "show" || c.name == "hide") {
    bool used = false;
    for (const ar::ImageTarget* target : module_.Engine().FindObjectsOfType<ar::ImageTarget>(true))
      used = used || target->imageFileSource.name == c.argument;
    // Only a warning: the picture is shown or hidden all the same, and the message helps to find a
    // misspelt name.
    if (!used) {
      std::cerr << "ar-player: line " << c.line << ": warning: no image target uses the picture \"" << c.argument
                << "\"\n";
    }
    if (c.name == "show") {
      module_.Simulator().Show(c.argument);
    } else {
      module_.Simulator().Hide(c.argument);
    }
    RunFrames(1);
  } else if (c.name == "tap") {
    float x, y;
    ParsePoint(c.argument, x, y);
    // Press and release each get a frame of their own, so the finger is seen down before it is
    // seen lifted.
    input.PressFinger(0, {x, y});
    RunFrames(1);
    input.ReleaseFinger(0);
    RunFrames(1);
  } else if (c.name == "click") {
    float x, y;
    ParsePoint(c.argument, x, y);
    input.SetMousePosition({x, y});
    input.PressMouse(0);
    RunFrames(1);
    input.ReleaseMouse(0);
  } else if (c.name == "frames") {
    int n = 0;
    ParseInt(c.argument, n);
    RunFrames(n);
  } else if (c.name == "wait-log") {
    int limit = 0;
    std::string text;
    ParseWait(c.argument, limit, text);
    // Looks before it runs a frame, so a line already in the log ends the wait at once. A limit of
    // 2 means three looks and two frames; 0 means a single look.
    for (int waited = 0;; ++waited) {
      if (auto found = search_(searchFrom_, text)) {
        // The next wait starts after this line, so two equal waits need two lines.
        searchFrom_ = *found + 1;
        return {ScriptResult::Finished, "", frames_};
      }
      if (waited >= limit) break;
      RunFrames(1);
    }
    return {ScriptResult::WaitFailed,
            "line " + std::to_string(c.line) + ": no log line with \"" + text + "\" within " +
                std::to_string(limit) + " frames",
            frames_};
  } else if (c.name == "wait-load") {
    return WaitForLoad(c);
  }
  return {ScriptResult::Finished, "", frames_};
}

ScriptResult PlayerScript::WaitForLoad(const Command& c) {
  int limit = 0;
  std::string name;
  ParseWait(c.argument, limit, name);
  // The module's own lines, written on every platform: the loader names a failed model before the bridge
  // passes the report on.
  const std::string failed = "loading " + name + " failed:";
  for (int waited = 0;; ++waited) {
    const auto failedAt = search_(searchFrom_, failed);
    const auto reportedAt = search_(searchFrom_, kLoadReportLine);
    // A failure counts only if it comes before the next report. With the failure at 12 and a
    // report at 9, the report is taken first and this wait succeeds; with the failure at 8 it
    // fails at once.
    if (failedAt && (!reportedAt || *failedAt < *reportedAt)) {
      return {ScriptResult::WaitFailed,
              "line " + std::to_string(c.line) + ": the model " + name + " failed to load (reported -1)", frames_};
    }
    if (reportedAt) {
      // The report isn't matched against the model's name. Each wait uses up one report, so models
      // may finish in any order.
      searchFrom_ = *reportedAt + 1;
      return {ScriptResult::Finished, "", frames_};
    }
    if (waited >= limit) break;
    RunFrames(1);
  }
  return {ScriptResult::WaitFailed,
          "line " + std::to_string(c.line) + ": no load report for " + name + " within " + std::to_string(limit) +
              " frames",
          frames_};
}

std::vector<std::string> TourScript(const std::vector<std::string>& modelNames,
                                    const std::vector<bool>& locked, int screenWidth, int screenHeight) {
  // Only the module's own log lines are waited for: the call-outs write none on iOS.
  std::vector<std::string> s = {"# a tour of the content", "StartAR", "wait-log =====KavoStart"};
  // One wait for each model, since each wait takes a single report.
  for (const std::string& name : modelNames) s.push_back("wait-load " + name);
  const std::string centre = std::to_string(screenWidth / 2) + " " + std::to_string(screenHeight / 2);
  bool tapped = false;
  // The locked list is read with the same index, so it must be at least as long as the list of
  // names.
  for (std::size_t i = 0; i < modelNames.size(); ++i) {
    const std::string& name = modelNames[i];
    s.push_back("show " + name);
    s.push_back("wait-log =====RecognizeSuccess " + name);
    // Only the first unlocked model is tapped; when all are locked, the tour has no tap.
    if (!tapped && !locked[i]) {
      s.push_back("tap " + centre);
      s.push_back("wait-log =====OnClickModelName");
      tapped = true;
    }
    s.push_back("hide " + name);
    // Waits for the loss before the next picture is shown, so two pictures are not in view
    // together.
    s.push_back("wait-log =====RecognizeLose");
  }
  s.push_back("CameraRecording");
  s.push_back("wait-log =====NativeMessageBridge.SaveToAlbom");
  s.push_back("CloseAR");
  // CloseAR runs one frame itself, so the module gets three steps after the message before the
  // script ends.
  s.push_back("frames 2");
  return s;
}

}  // namespace armod
