#pragma once
// The words of a player script line: numbers, scene paths, screen points and texts with their escapes.
// Everything here only reads text; a bad word throws ScriptLineError with a message for the script's author.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace armod {

class ScriptLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A path of names joined by "/": the first is searched through the whole world, each later part among the
// descendants of the match before; "#N" is the N-th child (from 1), "=TEXT" the first child with a UI text
// reading TEXT on it or below it.
struct ScenePath {
  struct Part {
    enum class Kind { Name, Child, Text } kind = Kind::Name;
    std::string text;  // the name, or the UI text
    int child = 0;     // from 1
  };
  std::vector<Part> parts;
  std::string written;  // as the script wrote it, for messages

  static ScenePath Parse(std::string_view word);
};

// `X Y` in screen pixels, or a scene object's point moved by an offset in pixels.
struct ScreenPoint {
  std::optional<ScenePath> target;
  engine::Vector2 pixels{0.0f};  // the point, or the offset from the target's point
  std::string written;
};

// "\n", "\t" and "\\" become a line break, a tab and a backslash; any other escape is an error.
std::string UnescapeText(std::string_view text);

// Reads one line's arguments from left to right. A word is a run of characters up to a space; spaces inside
// double quotes belong to it, and a backslash takes the next character as it is.
class ScriptWords {
 public:
  explicit ScriptWords(std::string_view arguments) : rest_(arguments) {}

  bool AtEnd() const;
  // The next word as written (quotes removed, escapes kept for the path reader); throws at the end.
  std::string Word(std::string_view what);
  // The next word if it is exactly `flag`, consumed; else nothing is consumed.
  bool Flag(std::string_view flag);
  std::optional<std::string> PeekWord() const;

  // A word with its escapes applied, such as an object's name.
  std::string Name(std::string_view what);
  int Int(std::string_view what, int min);
  float Float(std::string_view what);
  ScenePath Path();
  ScreenPoint Point();
  // Everything after the single space that follows the previous word, unescaped; may be empty.
  std::string Text();
  // As Text, but absent when the line ends right after the previous word.
  std::optional<std::string> OptionalText();
  // The rest of the line as written.
  std::string RawRest();
  // Throws when anything but spaces is left.
  void End();

 private:
  std::string_view rest_;
};

}  // namespace armod
