/*
 * Reads a script line's arguments piece by piece and turns them into checked values. ScriptWords
 * holds a view of the unread rest, and Word cuts the next word off its front; the typed readers
 * build on Word and then check or convert what it returns. Word leaves escapes in place, so that
 * paths and points can be split at their separators first and unescaped afterwards. The view does
 * not own its characters, so the line must outlive the reader.
 */
#include "tools/ar-player/player_grammar.h"

#include <charconv>
#include <cmath>

#include "platform/engine/float_text.h"

namespace armod {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

// A word's escapes: "\n" and "\t" as in texts, any other character after a backslash as it is.
std::string UnescapeWord(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash at the very end has nothing to take, so it stands for itself.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    const char next = raw[++i];
    out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return out;
}

// Splits at every `separator` that no backslash takes as it is.
std::vector<std::string_view> SplitUnescaped(std::string_view raw, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Skipping the escaped character keeps it from splitting: a\/b/c gives a\/b and c. The pieces
    // keep their backslashes for UnescapeWord.
    if (raw[i] == '\\') {
      ++i;
    } else if (raw[i] == separator) {
      parts.push_back(raw.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last piece is added even when empty, so the result has at least one element; Point relies
  // on that for pieces[0].
  parts.push_back(raw.substr(start));
  return parts;
}

std::optional<float> FiniteFloat(std::string_view text) {
  const std::optional<float> value = engine::TextToFloat(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

// Stricter than UnescapeWord, which keeps a trailing backslash and drops one before an unknown
// letter; here both throw.
std::string UnescapeText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 == text.size()) throw ScriptLineError("a TEXT cannot end in a lone backslash (write \\\\)");
    const char next = text[++i];
    if (next == 'n') {
      out += '\n';
    } else if (next == 't') {
      out += '\t';
    } else if (next == '\\') {
      out += '\\';
    } else {
      throw ScriptLineError(std::string("unknown escape \\") + next +
                            " in a TEXT (\\n, \\t and \\\\ are known)");
    }
  }
  return out;
}

ScenePath ScenePath::Parse(std::string_view word) {
  ScenePath path;
  path.written = std::string(word);
  for (std::string_view raw : SplitUnescaped(word, '/')) {
    Part part;
    // The marks are tested before unescaping, so \#1 is an object named "#1" and not a child
    // number.
    if (raw.starts_with('#')) {
      part.kind = Part::Kind::Child;
      const std::string_view digits = raw.substr(1);
      const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), part.child);
      // from_chars stops at the first character it cannot use, so the end pointer must be checked
      // too: "#2x" fails there, "#0" fails the lower bound.
      if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
          part.child < 1) {
        throw ScriptLineError("'" + std::string(raw) + "' in the path " + path.written +
                              " is not #N with N from 1");
      }
    } else if (raw.starts_with('=')) {
      part.kind = Part::Kind::Text;
      part.text = UnescapeWord(raw.substr(1));
    } else {
      part.text = UnescapeWord(raw);
      if (part.text.empty()) throw ScriptLineError("the path " + path.written + " has an empty name");
    }
    if (path.parts.empty() && part.kind != Part::Kind::Name) {
      throw ScriptLineError("the path " + path.written + " must start with a name");
    }
    path.parts.push_back(std::move(part));
  }
  return path;
}

bool ScriptWords::AtEnd() const {
  for (char c : rest_) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

// Reads from a copy, so this reader does not move. An unclosed quote in the next word still
// throws.
std::optional<std::string> ScriptWords::PeekWord() const {
  ScriptWords copy = *this;
  if (copy.AtEnd()) return std::nullopt;
  return copy.Word("");
}

std::string ScriptWords::Word(std::string_view what) {
  while (!rest_.empty() && IsSpace(rest_.front())) rest_.remove_prefix(1);
  if (rest_.empty()) throw ScriptLineError("missing " + std::string(what));
  std::string word;
  bool quoted = false;
  std::size_t i = 0;
  // Quotes only switch the mode and may stand inside a word: a" b"c reads as "a bc". The space
  // that ends the word stays in rest_, where Text and RawRest expect it.
  for (; i < rest_.size() && (quoted || !IsSpace(rest_[i])); ++i) {
    if (rest_[i] == '"') {
      quoted = !quoted;
      continue;
    }
    // Copies the backslash and then the character after it, so an escaped quote does not switch
    // the mode and an escaped space does not end the word.
    if (rest_[i] == '\\' && i + 1 < rest_.size()) word += rest_[i++];
    word += rest_[i];
  }
  if (quoted) throw ScriptLineError("a quote in " + std::string(what) + " has no closing quote");
  rest_.remove_prefix(i);
  return word;
}

bool ScriptWords::Flag(std::string_view flag) {
  ScriptWords copy = *this;
  // The copy is stored back only after a match, which is what leaves a different word unread.
  if (copy.AtEnd() || copy.Word("") != flag) return false;
  *this = copy;
  return true;
}

int ScriptWords::Int(std::string_view what, int min) {
  const std::string word = Word(what);
  int value = 0;
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  // A number too large for int sets ec, and trailing characters leave ptr short of the end, so
  // "12a" is refused rather than read as 12.
  if (result.ec != std::errc() || result.ptr != word.data() + word.size() || value < min) {
    throw ScriptLineError(std::string(what) + " must be a whole number from " + std::to_string(min) +
                          ", not '" + word + "'");
  }
  return value;
}

float ScriptWords::Float(std::string_view what) {
  const std::string word = Word(what);
  const std::optional<float> value = FiniteFloat(word);
  if (!value) throw ScriptLineError(std::string(what) + " must be a number, not '" + word + "'");
  return *value;
}

std::string ScriptWords::Name(std::string_view what) {
  return UnescapeWord(Word(what));
}

ScenePath ScriptWords::Path() {
  return ScenePath::Parse(Word("a PATH"));
}

ScreenPoint ScriptWords::Point() {
  const std::string first = Word("a POINT (X Y or @PATH[:DX,DY])");
  ScreenPoint point;
  if (!first.starts_with('@')) {
    const std::optional<float> x = FiniteFloat(first);
    if (!x) throw ScriptLineError("a POINT is X Y or @PATH[:DX,DY], not '" + first + "'");
    const std::string second = Word("the Y of a POINT");
    const std::optional<float> y = FiniteFloat(second);
    if (!y) throw ScriptLineError("the Y of a POINT must be a number, not '" + second + "'");
    point.pixels = {*x, *y};
    point.written = first + " " + second;
    return point;
  }
  point.written = first;
  // "@Main/Button:10,-5" gives the path Main/Button and the offset 10, -5. A colon inside a name
  // needs a backslash.
  const std::vector<std::string_view> pieces = SplitUnescaped(std::string_view(first).substr(1), ':');
  if (pieces.size() > 2) throw ScriptLineError("a POINT takes one :DX,DY, not '" + first + "'");
  // Only this form sets target, which is how PlayerScript::Resolve tells an offset from a
  // position. Without a :DX,DY the offset stays zero.
  point.target = ScenePath::Parse(pieces[0]);
  if (pieces.size() == 2) {
    const std::size_t comma = pieces[1].find(',');
    const std::optional<float> dx =
        comma == std::string_view::npos ? std::nullopt : FiniteFloat(pieces[1].substr(0, comma));
    const std::optional<float> dy =
        comma == std::string_view::npos ? std::nullopt : FiniteFloat(pieces[1].substr(comma + 1));
    if (!dx || !dy) throw ScriptLineError("the offset of '" + first + "' must be :DX,DY in pixels");
    point.pixels = {*dx, *dy};
  }
  return point;
}

std::string ScriptWords::Text() {
  // Just one space is the separator; further ones belong to the text, so two spaces before "hi"
  // give " hi".
  if (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
  const std::string text = UnescapeText(rest_);
  rest_ = {};
  return text;
}

std::optional<std::string> ScriptWords::OptionalText() {
  // Tests rest_ and not AtEnd, so a line ending in a space after the word gives an empty text,
  // while one without it gives none.
  if (rest_.empty()) return std::nullopt;
  return Text();
}

std::string ScriptWords::RawRest() {
  if (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
  std::string text(rest_);
  rest_ = {};
  return text;
}

void ScriptWords::End() {
  if (!AtEnd()) {
    // AtEnd was false, so a character other than a space or tab exists and the search cannot come
    // back empty.
    throw ScriptLineError("unexpected '" + std::string(rest_.substr(rest_.find_first_not_of(" \t"))) + "'");
  }
}

}  // namespace armod
