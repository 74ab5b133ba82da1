#pragma once
// The commands of the ar-pack tool, apart from its command line, so they can be called directly.

#include <iosfwd>
#include <string>
#include <vector>

namespace arpack {

// Each returns the process exit status: 0 on success, 1 with a message on `err` naming the problem.
int Build(const std::string& manifestPath, const std::string& archivePath, std::ostream& out,
          std::ostream& err);
int Check(const std::string& archivePath, std::ostream& out, std::ostream& err);
int List(const std::string& archivePath, std::ostream& out, std::ostream& err);
// Prints each picture's rating for recognition (0 to 100) and its reasons; 1 when a picture cannot be read.
int Rate(const std::vector<std::string>& picturePaths, std::ostream& out, std::ostream& err);

// Target pictures rated below this get a warning from build.
constexpr int kLowPictureRating = 40;

// The manifest's description shown by --help.
extern const char* const kManifestHelp;

}  // namespace arpack
