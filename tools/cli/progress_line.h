#pragma once
// How far long work has come, as one line on standard error rewritten in place, shown only on a terminal so
// that logs and pipes stay clean.

#include <cstddef>
#include <iosfwd>
#include <string>

namespace armod::cli {

class ProgressLine {
 public:
  // Shown on `out` when `shown`; `prefix` starts the line ("ar-track: ").
  ProgressLine(std::ostream& out, bool shown, std::string prefix);
  // On standard error when it is a terminal.
  explicit ProgressLine(std::string prefix);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  static bool StandardErrorIsTerminal();

  // `done` of `total` `unit` ("frames"); a total of 0 is not known. The line is rewritten when the whole
  // percentage moves, or every 50 when the total is not known.
  void Count(std::size_t done, std::size_t total, const std::string& unit);
  // A step of the work ("converting engine.glb").
  void Step(const std::string& text);
  // Clears the line, so what is printed next starts on a clean one.
  void Clear();

 private:
  void Show(const std::string& text);

  std::ostream& out_;
  bool shown_;
  std::string prefix_;
  std::size_t width_ = 0;  // of the line on screen
  long lastMark_ = -1;
};

}  // namespace armod::cli
