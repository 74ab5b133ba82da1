#pragma once
// The commands of the ar-pack tool, apart from its command line, so they can be called directly.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/vision/picture_rating.h"

namespace arpack {

// What the module's loader makes of an archive that it loads.
struct ArchiveCheck {
  std::size_t templates = 0;
  // What loads all the same but not as written (a field no type has, no target for the model viewer).
  std::vector<std::string> warnings;
};

// Loads an archive as the module does, with every component type of the module, and checks each
// template named "ImageTarget-..." as the model viewer does. Throws std::exception naming the first
// problem and what to do about it. `name` names the archive in messages.
ArchiveCheck CheckArchive(std::span<const std::uint8_t> bytes, const std::string& name);

// Each returns the process exit status: 0 on success, 1 with a message on `err` naming the problem, 2 for
// an input file that cannot be read or a manifest that is not one.
// Build refuses (and leaves any old archive as it was) what the module's loader would refuse, unless
// `unchecked`, which packs it anyway with warnings (for archives that test a broken model).
int Build(const std::string& manifestPath, const std::string& archivePath, std::ostream& out,
          std::ostream& err, bool unchecked = false);
int Check(const std::string& archivePath, std::ostream& out, std::ostream& err);
int List(const std::string& archivePath, std::ostream& out, std::ostream& err);
struct RateOptions {
  // One JSON line a picture: {"picture", "score", "reasons", "keypoints", "spread", "size": [W, H]}.
  bool json = false;
  // A picture rated below this makes the status 1.
  std::optional<int> min;
  // Where to write the (one) picture as a PNG with its features drawn and its weak areas shaded.
  std::string picture;
};
// Prints each picture's rating for recognition (0 to 100) and its reasons; 2 when a picture cannot be read.
int Rate(const std::vector<std::string>& picturePaths, std::ostream& out, std::ostream& err,
         const RateOptions& options = {});

// A PNG's or JPEG's rating for recognition; throws for bytes that do not decode.
vision::PictureRating RateBytes(const std::vector<std::uint8_t>& bytes);
// The rating's reasons in one line, joined by commas.
std::string Reasons(const vision::PictureRating& rating);

// Target pictures rated below this get a warning from build.
constexpr int kLowPictureRating = 40;

// The manifest's description shown by --help.
extern const char* const kManifestHelp;

}  // namespace arpack
