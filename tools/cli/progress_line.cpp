/*
 * Keeps one line of text current by returning to its start and writing over it. Count skips
 * updates that leave its mark unchanged, Step resets that mark, and both pass their text to Show.
 * Show records the width that Clear later has to blank.
 */
#include "tools/cli/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace armod::cli {

ProgressLine::ProgressLine(std::ostream& out, bool shown, std::string prefix)
    : out_(out), shown_(shown), prefix_(std::move(prefix)) {}

ProgressLine::ProgressLine(std::string prefix)
    : ProgressLine(std::cerr, StandardErrorIsTerminal(), std::move(prefix)) {}

ProgressLine::~ProgressLine() {
  Clear();
}

bool ProgressLine::StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

void ProgressLine::Count(std::size_t done, std::size_t total, const std::string& unit) {
  if (!shown_) return;
  // 45 of 300 gives mark 15. Without a total, 149 gives 2 and 150 gives 3, which rewrites the
  // line.
  const long mark = total > 0 ? static_cast<long>(done * 100 / total) : static_cast<long>(done / 50);
  if (mark == lastMark_) return;
  lastMark_ = mark;
  std::string text = std::to_string(done);
  if (total > 0) text += " of " + std::to_string(total);
  text += " " + unit;
  if (total > 0) text += " (" + std::to_string(mark) + " %)";
  Show(text);
}

void ProgressLine::Step(const std::string& text) {
  if (!shown_) return;
  // No count yields -1, so the next Count is shown even at an unchanged percentage.
  lastMark_ = -1;
  Show(text);
}

void ProgressLine::Clear() {
  if (!shown_ || width_ == 0) return;
  out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

void ProgressLine::Show(const std::string& text) {
  const std::string line = prefix_ + text;
  out_ << '\r' << line;
  // Spaces cover what is left of a longer line.
  if (line.size() < width_) out_ << std::string(width_ - line.size(), ' ');
  out_ << std::flush;
  width_ = std::max(width_, line.size());
}

}  // namespace armod::cli
