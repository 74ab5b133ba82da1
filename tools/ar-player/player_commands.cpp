// The player's commands: host messages, the picture in front of the camera, touches and keys as a user gives
// them, checks and waits on what is on screen, and inspection.

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/ar/image_target.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/float_text.h"
#include "platform/engine/transform.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/selectable.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_service.h"
#include "tools/ar-player/player_frames.h"
#include "tools/ar-player/player_script.h"
#include "tools/ar-player/scene_query.h"

namespace armod {

namespace {

using Action = PlayerCommand::Action;
using Kind = ScenePath::Part::Kind;

// Used by expect-position when the line gives no TOLERANCE. The help text of that command repeats
// the number, so the two have to change together.
constexpr float kDefaultPositionTolerance = 0.001f;

// The numeric values double as indexes into kStateNames. Usable and Unusable are answered by a
// ui::Selectable on the element, On and Off by a ui::Toggle, and the other three by the match
// itself.
enum class State { Shown, Hidden, Absent, Usable, Unusable, On, Off };
// Same order as State: ReadState turns an index into a State and CheckState turns a State back
// into an index. A new state needs an entry at the same place in both lists, a case in CheckState,
// and a mention in ReadState's message and the help of expect.
constexpr const char* kStateNames[] = {"shown", "hidden", "absent", "usable", "unusable", "on", "off"};

// Reads the next word and maps it to a State, comparing it exactly, case included. It runs while
// the line is parsed, so a misspelt state throws before the line has an action.
State ReadState(ScriptWords& words) {
  const std::string word = words.Word("a STATE");
  for (std::size_t i = 0; i < std::size(kStateNames); ++i) {
    // The position in the table is the enum value: "usable" matches at i = 3, and State 3 is
    // Usable.
    if (word == kStateNames[i]) return static_cast<State>(i);
  }
  throw ScriptLineError("'" + word + "' is no STATE (shown, hidden, absent, usable, unusable, on, off)");
}

// Compares the word with VideoStateName's own output, so a script uses the same words that
// CheckVideo prints in its results. The names in the error message below are written out by hand
// and have to follow VideoStateName.
media::VideoRequest ReadVideoState(ScriptWords& words) {
  const std::string word = words.Word("a video STATE");
  for (media::VideoRequest r :
       {media::VideoRequest::Idle, media::VideoRequest::Play, media::VideoRequest::Pause}) {
    if (word == VideoStateName(r)) return r;
  }
  throw ScriptLineError("'" + word + "' is no video STATE (idle, playing, paused)");
}

// "-n N" before the other arguments of a wait.
int ReadLimit(ScriptWords& words) {
  // Without the flag no word is read as a number, and the next word is left for the caller to read
  // as its path or text.
  if (!words.Flag("-n")) return PlayerScript::kDefaultWaitFrames;
  return words.Int("the frame count of -n", 0);
}

// Judges the first object that matches the path and ignores further matches. Branches that do not
// assign result.ok leave it at its initial value, which therefore has to mean failure. The expect
// command calls this once, while wait calls it again until it holds.
CheckResult CheckState(engine::Engine& engine, const ScenePath& path, State state) {
  CheckResult result;
  result.expected = path.written + " " + kStateNames[static_cast<int>(state)];
  const std::vector<engine::SceneObject*> matches = FindAll(engine, path);
  // With no match only Absent holds. An element that does not exist is not Hidden, so "expect PATH
  // hidden" fails here and reports "absent".
  if (matches.empty()) {
    result.ok = state == State::Absent;
    result.found = "absent";
    return result;
  }
  const engine::SceneObject& o = *matches.front();
  const bool shown = IsShown(o);
  switch (state) {
    // A match exists, so Absent fails even when the element is hidden. Only the report is filled
    // in, to say which of the two it was.
    case State::Absent:
      result.found = shown ? "shown" : "hidden";
      break;
    case State::Shown:
    case State::Hidden:
      // One comparison serves both states: for Hidden the right side is false, so an element with
      // shown == false gives false == false and passes.
      result.ok = shown == (state == State::Shown);
      result.found = shown ? "shown" : "hidden";
      break;
    case State::Usable:
    case State::Unusable:
      // An element without a Selectable is neither usable nor unusable, so both states fail on it
      // and the report names the reason.
      if (const auto* control = o.GetComponent<ui::Selectable>()) {
        const bool usable = control->IsInteractable();
        result.ok = usable == (state == State::Usable);
        result.found = usable ? "usable" : "unusable";
      } else {
        result.found = "no control on it";
      }
      break;
    case State::On:
    case State::Off:
      // As with Selectable above, a missing Toggle fails Off as well as On, so "off" cannot pass
      // by accident on an element that has no such state.
      if (const auto* toggle = o.GetComponent<ui::Toggle>()) {
        result.ok = toggle->IsOn() == (state == State::On);
        result.found = toggle->IsOn() ? "on" : "off";
      } else {
        result.found = "no toggle on it";
      }
      break;
  }
  return result;
}

// Compares the text of the first match, either whole or as a substring. Three failures are told
// apart in the report: no element, an element without text, and an element with another text.
// Texts are quoted in the report, which makes an empty one or outer spaces visible.
CheckResult CheckText(engine::Engine& engine, const ScenePath& path, const std::string& text, bool contains) {
  CheckResult result;
  result.expected = path.written + (contains ? " with a text containing " : " reading ") + JsonQuoted(text);
  const std::vector<engine::SceneObject*> matches = FindAll(engine, path);
  if (matches.empty()) {
    result.found = "absent";
    return result;
  }
  // An empty optional means the element has no text at all, which differs from an empty text: the
  // latter can still equal an expected empty string.
  const std::optional<std::string> shown = UiTextOf(*matches.front());
  if (!shown) {
    result.found = "no text on it";
    return result;
  }
  // Both comparisons are case-sensitive. Against a shown "Loading", the text "Load" passes with
  // contains, since find returns 0, but fails without it.
  result.ok = contains ? shown->find(text) != std::string::npos : *shown == text;
  result.found = JsonQuoted(*shown);
  return result;
}

CheckResult CheckChildren(engine::Engine& engine, const ScenePath& path, int count) {
  CheckResult result;
  result.expected = path.written + " with " + std::to_string(count) + " children";
  const std::vector<engine::SceneObject*> matches = FindAll(engine, path);
  if (matches.empty()) {
    result.found = "absent";
    return result;
  }
  // The size is unsigned, so it is brought to int before being compared with the count from the
  // script.
  const auto children = static_cast<int>(matches.front()->Children().size());
  result.ok = children == count;
  result.found = std::to_string(children) + " children";
  return result;
}

// Checks what the player was last asked to do, not whether frames are really being shown. The URL
// takes part only when the script gave one.
CheckResult CheckVideo(engine::Engine& engine, const ScenePath& path, media::VideoRequest state,
                       const std::optional<std::string>& url) {
  CheckResult result;
  result.expected = path.written + " video " + VideoStateName(state) + (url ? " at " + JsonQuoted(*url) : "");
  const std::vector<engine::SceneObject*> matches = FindAll(engine, path);
  if (matches.empty()) {
    result.found = "absent";
    return result;
  }
  const auto* video = matches.front()->GetComponent<media::VideoPlayer>();
  if (video == nullptr) {
    result.found = "no video player on it";
    return result;
  }
  // Without a URL the request alone decides. With one, both must agree, and the URL must match as
  // a whole string. The report below prints the URL in either case, so a failed state check also
  // shows which video was set.
  result.ok = video->LastRequest() == state && (!url || video->Url() == *url);
  result.found = std::string(VideoStateName(video->LastRequest())) + " at " + JsonQuoted(video->Url());
  return result;
}

// Its position in the world, or relative to its parent when `local`, within `tolerance` on each axis.
CheckResult CheckPosition(engine::Engine& engine, const ScenePath& path, bool local, engine::Vector3 expected,
                          float tolerance) {
  // Formats both the expected and the found position, so that the two can be compared digit by
  // digit in a failure message.
  const auto xyz = [](engine::Vector3 v) {
    return engine::FloatToText(v.x) + " " + engine::FloatToText(v.y) + " " + engine::FloatToText(v.z);
  };
  CheckResult result;
  result.expected = path.written + (local ? " at local " : " at ") + xyz(expected) + " (within " +
                    engine::FloatToText(tolerance) + ")";
  const std::vector<engine::SceneObject*> matches = FindAll(engine, path);
  if (matches.empty()) {
    result.found = "absent";
    return result;
  }
  const engine::Transform& t = matches.front()->GetTransform();
  const engine::Vector3 at = local ? t.LocalPosition() : t.Position();
  // The bound is inclusive and applies to each axis alone, so it describes a box and not a sphere:
  // with 0.001, an offset of 0.0009 on all three axes passes although the distance is about
  // 0.0016. A tolerance of 0 asks for equal values. A NaN coordinate fails, because comparisons
  // with NaN are false.
  result.ok = std::abs(at.x - expected.x) <= tolerance && std::abs(at.y - expected.y) <= tolerance &&
              std::abs(at.z - expected.z) <= tolerance;
  result.found = xyz(at);
  return result;
}

// Searches the label texts held by the immediate GUI service instead of a scene path. Labels have
// no path, so on failure the report lists the whole set to show what was there.
CheckResult CheckLabel(engine::Engine& engine, const std::string& text) {
  CheckResult result;
  result.expected = "a GUI label containing " + JsonQuoted(text);
  std::vector<std::string> labels;
  // The service may be missing, in which case the list stays empty and the check fails with "no
  // label", just as when the GUI has drawn none.
  if (const auto* gui = engine.FindService<ui::ImmediateGui>()) labels = gui->LabelTexts();
  result.ok = std::any_of(labels.begin(), labels.end(),
                          [&text](const std::string& l) { return l.find(text) != std::string::npos; });
  if (labels.empty()) result.found = "no label";
  // The separator is left out while found is still empty, so labels A and B become "A", "B" in
  // quotes with one comma between them. After "no label" the list is empty and this loop does
  // nothing.
  for (const std::string& l : labels) result.found += (result.found.empty() ? "" : ", ") + JsonQuoted(l);
  return result;
}

// Why a user could not touch the element at its point `at`: the point is off the screen, or another
// raycast target lies on top there (one of its own parts or one it lies on may be hit instead). Empty
// when it can be touched.
std::string Unreachable(engine::Engine& engine, const engine::SceneObject& element, engine::Vector2 at) {
  const int width = engine.GetScreen().Width();
  const int height = engine.GetScreen().Height();
  // Written as a negated "inside" test so that a NaN coordinate counts as off the screen. The
  // upper edges are exclusive: on a screen 800 wide, x = 799.5 is inside and x = 800 is outside.
  if (!(at.x >= 0 && at.y >= 0 && at.x < static_cast<float>(width) && at.y < static_cast<float>(height))) {
    return "its centre (" + engine::FloatToText(at.x) + ", " + engine::FloatToText(at.y) + ") is off the " +
           std::to_string(width) + "x" + std::to_string(height) + " screen";
  }
  const ui::Graphic* top = engine.Service<ui::UiService>().Layout().RaycastFirst(at);
  // Nothing takes a raycast at this point, so nothing covers the element. This is no obstacle,
  // even when the element itself is no raycast target.
  if (top == nullptr) return {};
  const engine::Transform& hit = top->Owner().GetTransform();
  const engine::Transform& mine = element.GetTransform();
  // Kinship in either direction is accepted: a caption inside a button may be hit in the button's
  // place, and so may the panel an icon sits on. A sibling or an unrelated dialog on top is
  // refused.
  if (&hit == &mine || hit.IsChildOf(mine) || mine.IsChildOf(hit)) return {};
  return "'" + top->Owner().Name() + "' is on top of its centre";
}

// Shared by tap and press. Down and up fall in separate frames so that the scene gets a frame with
// the finger down before it sees the lift. It has no failure of its own; the empty result lets an
// action return it directly as its success.
std::optional<std::string> Tap(PlayerScript& s, engine::Vector2 at) {
  engine::Input& input = s.Engine().GetInput();
  input.PressFinger(0, at);
  s.RunFrames(1);
  input.ReleaseFinger(0);
  // Finger 0 is up now, so it must leave the record kept for the fingers command. If it stayed, a
  // later "fingers 0 POINT" would find it there and send a move, or nothing, instead of a press.
  s.HeldFingers().erase(0);
  s.RunFrames(1);
  return std::nullopt;
}

// Parses a host message that takes no argument. Extra words are refused while parsing, before
// anything is sent. The absent argument is passed as nullopt, which Send can tell from an empty
// string.
Action HostMessage(const char* name, ScriptWords& words) {
  if (!words.AtEnd()) throw ScriptLineError(std::string(name) + " takes no argument");
  // The name is copied into the action, which runs after this call has returned. The frame after
  // the message lets the scene react before the next command looks at it.
  return [operation = std::string(name)](PlayerScript& s) {
    s.Send(PlayerScript::kBridgeObject, operation, std::nullopt);
    s.RunFrames(1);
    return std::optional<std::string>();
  };
}

// Takes the rest of the line as it stands for the argument. Unlike ShowPicture, it does not refuse
// an empty rest: that is sent as an empty argument and not as a missing one.
Action HostMessageWithArgument(const char* name, ScriptWords& words) {
  return [operation = std::string(name), argument = words.RawRest()](PlayerScript& s) {
    s.Send(PlayerScript::kBridgeObject, operation, argument);
    s.RunFrames(1);
    return std::optional<std::string>();
  };
}

// Builds the action for both show and hide. The name is checked for emptiness while parsing, but
// compared with the scene's image targets only when the action runs, because the targets depend on
// the scene loaded by then.
Action ShowPicture(bool show, ScriptWords& words) {
  std::string name = words.RawRest();
  if (name.empty()) throw ScriptLineError("needs a NAME");
  return [show, name](PlayerScript& s) {
    // A target counts as using the picture when either its imageFileSource name or its
    // SourceName() equals the given name.
    bool used = false;
    for (const ar::ImageTarget* target : s.Engine().FindObjectsOfType<ar::ImageTarget>(true))
      used = used || target->imageFileSource.name == name || target->SourceName() == name;
    // An unmatched name is only noted and the line still succeeds. The picture is shown or hidden
    // all the same, so a script can put up a picture that no target knows.
    if (!used) {
      s.Notes() << "ar-player: line " << s.Line() << ": warning: no image target uses the picture \"" << name
                << "\"\n";
    }
    if (show) {
      s.Sims().device->Show(name);
    } else {
      s.Sims().device->Hide(name);
    }
    s.RunFrames(1);
    return std::optional<std::string>();
  };
}

// Builds the command table. Each entry holds a name, its argument usage, a help text and a parse
// function. Parsing reads the words and throws ScriptLineError on a bad line; it returns an Action
// that does the work later. An Action returns nullopt on success or a message on failure. Actions
// copy what they need from the parsed words and look up scene objects only when they run, since a
// path may match something else by then.
std::vector<PlayerCommand> MakeCommands() {
  std::vector<PlayerCommand> c;
  // The lambda keeps only the pointer. That is enough because the names are string literals, which
  // live as long as the program.
  for (const char* name : {"StartAR", "CloseAR", "ReloadAllModels", "CameraRecording"}) {
    c.push_back({name, "", "the host message to \"NativeMessageBridge\"; one frame",
                 [name](ScriptWords& w, PlayerScript&) { return HostMessage(name, w); }});
  }
  c.push_back({"ModelChanged", "NAME", "the host message with the model's name; one frame",
               [](ScriptWords& w, PlayerScript&) { return HostMessageWithArgument("ModelChanged", w); }});
  c.push_back({"SaveToAlbom", "PATH", "the host message with a path; one frame",
               [](ScriptWords& w, PlayerScript&) { return HostMessageWithArgument("SaveToAlbom", w); }});
  c.push_back({"show", "NAME", "the picture of that picture-source name in front of the camera; one frame",
               [](ScriptWords& w, PlayerScript&) { return ShowPicture(true, w); }});
  c.push_back({"hide", "NAME", "takes that picture away; one frame",
               [](ScriptWords& w, PlayerScript&) { return ShowPicture(false, w); }});

  // Touches the point whatever lies there; press is the stricter form. The point is resolved when
  // the action runs, so one given by an element's path follows that element's place at that
  // moment.
  c.push_back({"tap", "POINT", "finger 0 down one frame, up the next", [](ScriptWords& w, PlayerScript&) {
                 ScreenPoint point = w.Point();
                 w.End();
                 return Action([point](PlayerScript& s) {
                   std::string failure;
                   const std::optional<engine::Vector2> at = s.Resolve(point, failure);
                   // Resolve has put the reason into failure. Returning here means that no finger
                   // goes down and no frame runs.
                   if (!at) return std::optional<std::string>(failure);
                   return Tap(s, *at);
                 });
               }});
  // The checks go from existence to visibility, to a point on the screen, to what lies on top, and
  // the first that fails gives the message. They come before the tap, so a failed press sends no
  // touch and runs no frame.
  c.push_back({"press", "PATH",
               "a tap at the element's centre; fails when it is absent, not shown, off the screen or under "
               "another control (tap @PATH taps it all the same)",
               [](ScriptWords& w, PlayerScript&) {
                 ScenePath path = w.Path();
                 w.End();
                 return Action([path](PlayerScript& s) -> std::optional<std::string> {
                   const std::vector<engine::SceneObject*> matches = FindAll(s.Engine(), path);
                   if (matches.empty())
                     return "expected " + path.written + " shown to press it, found absent";
                   if (!IsShown(*matches.front()))
                     return "expected " + path.written + " shown to press it, found hidden";
                   const ScreenPosition at = ScreenPositionOf(s.Engine(), *matches.front());
                   // Without pixels there is no point to test or touch, and problem says why. The
                   // dereferences of at.pixels below depend on this check.
                   if (!at.pixels) return path.written + " has no point on screen: " + at.problem;
                   if (const std::string problem = Unreachable(s.Engine(), *matches.front(), *at.pixels);
                       !problem.empty())
                     return path.written + " cannot be pressed: " + problem;
                   return Tap(s, *at.pixels);
                 });
               }});
  // Describes the full set of fingers that should be down, not a change to it. The action compares
  // this set with the fingers held from earlier commands and sends only the differences. An empty
  // list is valid and lifts whatever is held.
  c.push_back({"fingers", "[ID POINT]...",
               "from the next frame these fingers are down there, the others lift; one frame",
               [](ScriptWords& w, PlayerScript&) {
                 std::vector<std::pair<int, ScreenPoint>> fingers;
                 std::set<int> ids;
                 while (!w.AtEnd()) {
                   const int id = w.Int("a finger ID", 0);
                   // A repeated ID is refused, since the map built later holds one point per
                   // finger and would silently keep the last one.
                   if (!ids.insert(id).second)
                     throw ScriptLineError("finger " + std::to_string(id) + " is listed twice");
                   fingers.emplace_back(id, w.Point());
                 }
                 return Action([fingers](PlayerScript& s) -> std::optional<std::string> {
                   // The points are resolved into this map before any input is sent. If one of
                   // them fails, the fingers already down stay as they were.
                   std::map<int, engine::Vector2> wanted;
                   for (const auto& [id, point] : fingers) {
                     std::string failure;
                     const std::optional<engine::Vector2> at = s.Resolve(point, failure);
                     if (!at) return failure;
                     wanted[id] = *at;
                   }
                   engine::Input& input = s.Engine().GetInput();
                   auto& held = s.HeldFingers();
                   // Example: held is 0 at A and 1 at B, and the line asks for 1 at C and 2 at D.
                   // This loop lifts 0; the next one moves 1 and presses 2. A finger whose point
                   // has not changed gets no event.
                   for (const auto& [id, at] : held) {
                     if (!wanted.contains(id)) input.ReleaseFinger(id);
                   }
                   for (const auto& [id, at] : wanted) {
                     const auto it = held.find(id);
                     if (it == held.end()) {
                       input.PressFinger(id, at);
                     } else if (it->second != at) {
                       input.MoveFinger(id, at);
                     }
                   }
                   // Done after both loops because they compare against the old record. held
                   // refers to the script's own map, so the next fingers command starts from this
                   // state.
                   held = wanted;
                   s.RunFrames(1);
                   return std::nullopt;
                 });
               }});
  // Both ends are resolved before the press, so a bad second point leaves no finger down. They
  // stay fixed from then on: an element that moves during the drag is not followed.
  c.push_back({"drag", "POINT POINT N",
               "finger 0 down at the first point, N even moves to the second, up: N+2 frames",
               [](ScriptWords& w, PlayerScript&) {
                 ScreenPoint from = w.Point();
                 ScreenPoint to = w.Point();
                 const int moves = w.Int("the move count N", 1);
                 w.End();
                 return Action([from, to, moves](PlayerScript& s) -> std::optional<std::string> {
                   std::string failure;
                   const std::optional<engine::Vector2> a = s.Resolve(from, failure);
                   if (!a) return failure;
                   const std::optional<engine::Vector2> b = s.Resolve(to, failure);
                   if (!b) return failure;
                   engine::Input& input = s.Engine().GetInput();
                   input.PressFinger(0, *a);
                   s.RunFrames(1);
                   // Counts from 1 because the press has already placed the finger at the first
                   // point, and ends at moves, where the factor is 1 and the finger reaches the
                   // second point. From x = 100 to x = 300 with N = 4, the moves go to 150, 200,
                   // 250 and 300. With the press and release frames that makes 6 frames.
                   for (int i = 1; i <= moves; ++i) {
                     input.MoveFinger(0,
                                      *a + (*b - *a) * (static_cast<float>(i) / static_cast<float>(moves)));
                     s.RunFrames(1);
                   }
                   // The last move has had its own frame by now, so the finger is seen at the end
                   // point before it lifts.
                   input.ReleaseFinger(0);
                   s.HeldFingers().erase(0);
                   s.RunFrames(1);
                   return std::nullopt;
                 });
               }});
  c.push_back({"click", "POINT", "the primary mouse button at the point for one frame",
               [](ScriptWords& w, PlayerScript&) {
                 ScreenPoint point = w.Point();
                 w.End();
                 return Action([point](PlayerScript& s) -> std::optional<std::string> {
                   std::string failure;
                   const std::optional<engine::Vector2> at = s.Resolve(point, failure);
                   if (!at) return failure;
                   engine::Input& input = s.Engine().GetInput();
                   // The position is set before the button goes down, so that the press is
                   // registered at this point and not where the mouse was. The mouse stays there
                   // after the click.
                   input.SetMousePosition(*at);
                   input.PressMouse(0);
                   s.RunFrames(1);
                   // No frame runs after the release, so the scene gets its first frame with the
                   // button up from whichever later command runs one.
                   input.ReleaseMouse(0);
                   return std::nullopt;
                 });
               }});
  c.push_back(
      {"type", "TEXT", "keys into the focused input field; one frame", [](ScriptWords& w, PlayerScript&) {
         return Action([text = w.Text()](PlayerScript& s) {
           auto& ui = s.Engine().Service<ui::UiService>();
           // Missing focus is noted but does not fail the line. A script that depends on the text
           // should check it with expect-text or wait-text afterwards.
           if (ui.Focused() == nullptr) {
             s.Notes() << "ar-player: line " << s.Line()
                       << ": no input field has the focus; the keys went nowhere\n";
           }
           ui.TypeText(text);
           s.RunFrames(1);
           return std::optional<std::string>();
         });
       }});
  c.push_back({"key", "NAME",
               "presses a key of the window (--window) as its user would, such as Escape, q, F1, h or s; one "
               "frame",
               [](ScriptWords& w, PlayerScript&) {
                 std::string name = w.Word("the key NAME");
                 w.End();
                 return Action([name](PlayerScript& s) -> std::optional<std::string> {
                   // The handler is set only when there is a window, so it is tested before it is
                   // called. Its result tells whether the window knows the key. Both failures
                   // return without running a frame.
                   if (!s.Options().windowKey) return "key " + name + " needs a window (--window)";
                   if (!s.Options().windowKey(name)) return "the window has no key " + name;
                   s.RunFrames(1);
                   return std::nullopt;
                 });
               }});
  c.push_back({"backspace", "N", "N backspaces into the focused input field; one frame",
               [](ScriptWords& w, PlayerScript&) {
                 const int count = w.Int("the count N", 1);
                 w.End();
                 return Action([count](PlayerScript& s) {
                   auto& ui = s.Engine().Service<ui::UiService>();
                   if (ui.Focused() == nullptr) {
                     s.Notes() << "ar-player: line " << s.Line()
                               << ": no input field has the focus; the keys went nowhere\n";
                   }
                   // The N deletions happen back to back, before the single frame, so the scene
                   // does not get a frame with a partly deleted text.
                   for (int i = 0; i < count; ++i) ui.Backspace();
                   s.RunFrames(1);
                   return std::optional<std::string>();
                 });
               }});
  // The general form of the host messages above, with a free choice of object and operation. A
  // missing TEXT is passed on as nullopt, the same as for messages without an argument.
  c.push_back({"send", "OBJECT OPERATION [TEXT]", "a host message to any object by name; one frame",
               [](ScriptWords& w, PlayerScript&) {
                 std::string object = w.Name("an OBJECT");
                 std::string operation = w.Name("an OPERATION");
                 std::optional<std::string> argument = w.OptionalText();
                 return Action([object, operation, argument](PlayerScript& s) {
                   s.Send(object, operation, argument);
                   s.RunFrames(1);
                   return std::optional<std::string>();
                 });
               }});
  c.push_back({"scene", "NAME", "loads the scene of that build-list name; one frame",
               [](ScriptWords& w, PlayerScript&) {
                 std::string name = w.Name("a scene NAME");
                 w.End();
                 return Action([name](PlayerScript& s) {
                   s.Engine().LoadScene(name);
                   s.RunFrames(1);
                   return std::optional<std::string>();
                 });
               }});
  // Advances the scene without checking anything. Where there is a state to wait for, the wait
  // commands can go on as soon as it is reached.
  c.push_back({"frames", "N", "runs N frames", [](ScriptWords& w, PlayerScript&) {
                 const int count = w.Int("the frame count N", 0);
                 w.End();
                 return Action([count](PlayerScript& s) {
                   s.RunFrames(count);
                   return std::optional<std::string>();
                 });
               }});

  // The expect commands judge the scene as it is now, once, and run no frame themselves. Expect
  // turns the CheckResult into the action's result. The wait commands pass the same checks to
  // WaitFor instead.
  c.push_back({"expect", "PATH shown|hidden|absent|usable|unusable|on|off", "fails unless the element is so",
               [](ScriptWords& w, PlayerScript&) {
                 ScenePath path = w.Path();
                 const State state = ReadState(w);
                 w.End();
                 return Action([path, state](PlayerScript& s) {
                   return PlayerScript::Expect(CheckState(s.Engine(), path, state));
                 });
               }});
  c.push_back({"expect-text", "[-c] PATH TEXT",
               "its UI text (else an input's, else the first below) is TEXT, or contains it with -c",
               [](ScriptWords& w, PlayerScript&) {
                 // The flag is read before the path, so -c is recognised only in front of it.
                 const bool contains = w.Flag("-c");
                 ScenePath path = w.Path();
                 std::string text = w.Text();
                 return Action([path, text, contains](PlayerScript& s) {
                   return PlayerScript::Expect(CheckText(s.Engine(), path, text, contains));
                 });
               }});
  c.push_back({"expect-children", "PATH N", "the element has N children", [](ScriptWords& w, PlayerScript&) {
                 ScenePath path = w.Path();
                 const int count = w.Int("the child count N", 0);
                 w.End();
                 return Action([path, count](PlayerScript& s) {
                   return PlayerScript::Expect(CheckChildren(s.Engine(), path, count));
                 });
               }});
  c.push_back({"expect-video", "PATH idle|playing|paused [URL]",
               "what its video player was last told, and its URL", [](ScriptWords& w, PlayerScript&) {
                 ScenePath path = w.Path();
                 const media::VideoRequest state = ReadVideoState(w);
                 std::optional<std::string> url = w.OptionalText();
                 return Action([path, state, url](PlayerScript& s) {
                   return PlayerScript::Expect(CheckVideo(s.Engine(), path, state, url));
                 });
               }});
  c.push_back({"expect-position", "[-l] PATH X Y Z [TOLERANCE]",
               "its world position (its parent's with -l) is X Y Z within TOLERANCE (0.001) on each axis",
               [](ScriptWords& w, PlayerScript&) {
                 const bool local = w.Flag("-l");
                 ScenePath path = w.Path();
                 engine::Vector3 at;
                 at.x = w.Float("X");
                 at.y = w.Float("Y");
                 at.z = w.Float("Z");
                 // TOLERANCE is optional: when the words end after Z, the default applies.
                 const float tolerance = w.AtEnd() ? kDefaultPositionTolerance : w.Float("TOLERANCE");
                 // A negative tolerance could not be met, since the absolute differences are at
                 // least 0, so it is refused while parsing instead of failing at each run.
                 if (tolerance < 0) throw ScriptLineError("TOLERANCE must not be negative");
                 w.End();
                 return Action([path, local, at, tolerance](PlayerScript& s) {
                   return PlayerScript::Expect(CheckPosition(s.Engine(), path, local, at, tolerance));
                 });
               }});
  // Repeats CheckState until it holds or the limit is reached, and reports the last result when it
  // does not.
  c.push_back({"wait", "[-n N] PATH STATE", "frames until the element is so (at most N, default 600)",
               [](ScriptWords& w, PlayerScript&) {
                 const int limit = ReadLimit(w);
                 ScenePath path = w.Path();
                 const State state = ReadState(w);
                 w.End();
                 return Action([limit, path, state](PlayerScript& s) {
                   // The check captures by reference, which is right only because WaitFor calls it
                   // before returning and does not need it afterwards.
                   return s.WaitFor(limit, [&] { return CheckState(s.Engine(), path, state); });
                 });
               }});
  c.push_back({"wait-text", "[-n N] [-c] PATH TEXT", "frames until its text is TEXT (or contains it)",
               [](ScriptWords& w, PlayerScript&) {
                 int limit = PlayerScript::kDefaultWaitFrames;
                 bool contains = false;
                 // Accepts -n and -c in either order. For "-c -n 30 PATH TEXT" the first pass
                 // takes -c, the second takes -n with its number, and the third finds no flag and
                 // ends the loop. If -n is given twice, the last number counts.
                 for (bool more = true; more;) {
                   more = false;
                   // Only peeked at, because ReadLimit consumes the flag itself. Had the flag been
                   // taken here, ReadLimit would not find it and would return the default.
                   if (w.PeekWord() == "-n") {
                     limit = ReadLimit(w);
                     more = true;
                   } else if (w.Flag("-c")) {
                     contains = more = true;
                   }
                 }
                 ScenePath path = w.Path();
                 std::string text = w.Text();
                 return Action([limit, contains, path, text](PlayerScript& s) {
                   return s.WaitFor(limit, [&] { return CheckText(s.Engine(), path, text, contains); });
                 });
               }});
  c.push_back({"wait-video", "[-n N] PATH STATE [URL]", "frames until its video player was told so",
               [](ScriptWords& w, PlayerScript&) {
                 const int limit = ReadLimit(w);
                 ScenePath path = w.Path();
                 const media::VideoRequest state = ReadVideoState(w);
                 std::optional<std::string> url = w.OptionalText();
                 return Action([limit, path, state, url](PlayerScript& s) {
                   return s.WaitFor(limit, [&] { return CheckVideo(s.Engine(), path, state, url); });
                 });
               }});
  // FindPopup keeps its place in the script between commands, so a popup that one line has matched
  // does not satisfy the next.
  c.push_back({"wait-popup", "[-n N] TEXT",
               "frames until a popup queued after the last one matched contains TEXT",
               [](ScriptWords& w, PlayerScript&) {
                 const int limit = ReadLimit(w);
                 std::string text = w.Text();
                 return Action([limit, text](PlayerScript& s) {
                   return s.WaitFor(limit, [&] {
                     CheckResult result;
                     result.expected = "a popup containing " + JsonQuoted(text);
                     // Filled in by FindPopup and used only for the report, so that a timeout
                     // shows what came instead of the wanted text.
                     std::string last;
                     result.ok = s.FindPopup(text, last);
                     result.found = "the last " + last;
                     return result;
                   });
                 });
               }});
  c.push_back({"wait-label", "[-n N] TEXT", "frames until a label of the last GUI pass contains TEXT",
               [](ScriptWords& w, PlayerScript&) {
                 const int limit = ReadLimit(w);
                 std::string text = w.Text();
                 return Action([limit, text](PlayerScript& s) {
                   return s.WaitFor(limit, [&] { return CheckLabel(s.Engine(), text); });
                 });
               }});
  c.push_back({"wait-log", "[-n N] TEXT", "frames until a log line after the last match contains TEXT",
               [](ScriptWords& w, PlayerScript&) {
                 const int limit = ReadLimit(w);
                 std::string text = w.RawRest();
                 // An empty text is contained in any line, so the wait would say nothing about the
                 // log.
                 if (text.empty()) throw ScriptLineError("needs a TEXT");
                 return Action([limit, text](PlayerScript& s) {
                   return s.WaitFor(limit, [&] {
                     return CheckResult{s.FindLog(text), "a log line with \"" + text + "\"", "none"};
                   });
                 });
               }});
  // Watches the log for two lines: a failure that names this model, and the general report that a
  // load has ended. The report text holds no model name, so the next report is taken as this
  // model's. Whichever of the two lines comes first decides.
  c.push_back({"wait-load", "[-n N] NAME",
               "frames until the next model load report; fails at once when NAME failed to load",
               [](ScriptWords& w, PlayerScript&) {
                 const int limit = ReadLimit(w);
                 std::string name = w.RawRest();
                 if (name.empty()) throw ScriptLineError("needs a NAME");
                 return Action([limit, name](PlayerScript& s) -> std::optional<std::string> {
                   // The module's own lines, written on every platform: the loader names a failed model
                   // before the bridge passes the report on.
                   const std::string failed = "loading " + name + " failed:";
                   // Kept outside the check so that the code after WaitFor can tell a failure from
                   // a success, since both end the wait.
                   bool failedFirst = false;
                   std::optional<std::string> timeout = s.WaitFor(limit, [&] {
                     // Peeking does not consume the lines, so both can be looked up again in each
                     // frame and compared by position.
                     const std::optional<std::size_t> failedAt = s.PeekLog(failed);
                     const std::optional<std::size_t> reportedAt = s.PeekLog(PlayerScript::kLoadReportLine);
                     // The failure counts only if it comes before the next report. Failure at 12
                     // and report at 14: this load failed. Failure at 20 and report at 14: the
                     // report belongs to an earlier load, so the wait succeeds.
                     failedFirst = failedAt && (!reportedAt || *failedAt < *reportedAt);
                     // Consuming the report makes a following wait-load look for a later one
                     // instead of matching this one again.
                     if (!failedFirst && reportedAt) s.TakeLog(*reportedAt);
                     // A failed load also counts as fulfilled here, which ends the wait at once
                     // instead of using up the limit. The return below then turns it into a
                     // failure of the line.
                     return CheckResult{failedFirst || reportedAt, "a load report for " + name, "none"};
                   });
                   if (failedFirst) return "the model " + name + " failed to load (reported -1)";
                   return timeout;
                 });
               }});
  // Runs no frame, so the picture shows what the commands before it left on screen. PATH is the
  // raw rest of the line and may contain spaces.
  c.push_back({"snapshot", "PATH",
               "saves the frame on screen at PATH (PNG, or JPEG for .jpg/.jpeg); no frame",
               [](ScriptWords& w, PlayerScript&) {
                 std::string path = w.RawRest();
                 if (path.empty()) throw ScriptLineError("needs a PATH");
                 return Action([path](PlayerScript& s) -> std::optional<std::string> {
                   // The player's own picture of the frame on screen, not the module's snapshot.
                   try {
                     // An error while saving is caught and returned as the line's failure message,
                     // so it is handled like a failed check instead of leaving the action as an
                     // exception.
                     SaveScreenPicture(s.Engine(), path);
                   } catch (const std::exception& e) {
                     return std::string("snapshot: ") + e.what();
                   }
                   s.Notes() << "ar-player: snapshot saved to " << path << "\n";
                   return std::nullopt;
                 });
               }});
  // The path is looked up when the action runs, and the record also carries the script line and
  // the frame count, so records can be placed in the course of the script. The action itself
  // reports no failure.
  c.push_back({"inspect", "PATH", "one JSON line on the path's first match (see --inspect)",
               [](ScriptWords& w, PlayerScript&) {
                 ScenePath path = w.Path();
                 w.End();
                 return Action([path](PlayerScript& s) {
                   s.InspectOut() << InspectRecord(s.Engine(), s.Line(), s.Frames(), path) << "\n";
                   // Flushed after each record so that a program reading the output gets the line
                   // right away and does not have to wait for the buffer to fill.
                   s.InspectOut().flush();
                   return std::optional<std::string>();
                 });
               }});
  // Hands the rest of the line to a second table of commands that have the same form as these. The
  // lookup and the inner parse happen while parsing, and the inner command's Action is returned
  // unchanged as this one's.
  c.push_back({"sim", "COMMAND ...", "a change to the simulated device (the sim commands below); no frame",
               [](ScriptWords& w, PlayerScript& script) {
                 const std::string name = w.Word("a sim COMMAND");
                 const auto& sims = PlayerScript::SimCommands();
                 const auto it = std::find_if(sims.begin(), sims.end(),
                                              [&name](const PlayerCommand& c) { return name == c.name; });
                 // Thrown outside the try below, so an unknown command does not get the usage
                 // suffix, which needs a found entry.
                 if (it == sims.end())
                   throw ScriptLineError("unknown sim command '" + name + "' (sim COMMAND ...)");
                 try {
                   return it->parse(w, script);
                 } catch (const ScriptLineError& e) {
                   std::string usage = std::string("sim ") + it->name;
                   // Tests the first character: a command without arguments has an empty usage
                   // string, and this avoids a trailing space inside the brackets.
                   if (*it->arguments) usage += std::string(" ") + it->arguments;
                   throw ScriptLineError(std::string(e.what()) + " (" + usage + ")");
                 }
               }});
  return c;
}

}  // namespace

// The table is built on the first call and kept until the program ends, so callers may hold
// references to its entries. Initialising a local static is thread-safe in C++.
const std::vector<PlayerCommand>& PlayerScript::Commands() {
  static const std::vector<PlayerCommand> commands = MakeCommands();
  return commands;
}

}  // namespace armod
