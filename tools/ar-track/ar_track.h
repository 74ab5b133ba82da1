#pragma once
// The commands of the ar-track tool, apart from its command line, so they can be called directly.

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace artrack {

// A target given as NAME=PICTURE.
struct TargetArgument {
  std::string name;
  std::string picture;
};
// Parses NAME=PICTURE; false when either side is empty.
bool ParseTarget(const std::string& text, TargetArgument& target);

// Each returns the process exit status: 0 when it ran, 2 with the reason on `err` for an unreadable file.
// One JSON line per image (detect) or per video frame (track) goes to `out`.
int Detect(const std::vector<TargetArgument>& targets, const std::vector<std::string>& images,
           std::ostream& out, std::ostream& err);
int Track(const std::vector<TargetArgument>& targets, const std::string& video, std::ostream& out,
          std::ostream& err);

}  // namespace artrack
