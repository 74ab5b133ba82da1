#pragma once
// The checked entries of an asset archive (a zip file), unpacked in memory. Nothing is ever extracted to
// disk, and every entry name is checked, so no name can reach outside the archive.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace assets {

// An archive that cannot be read or loaded; the message names the entry, template or field at fault.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kManifestName = "manifest.json";
inline constexpr std::size_t kMaxEntryBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxArchiveBytes = std::size_t{1} << 30;  // all entries unpacked together
inline constexpr std::size_t kMaxEntries = 10000;
// The pictures of one archive (textures of its glTF files, picture files) decode to at most this many
// pixels together, so a small archive cannot ask for gigabytes; see also kMaxImagePixels.
inline constexpr std::size_t kMaxArchivePixels = std::size_t{64} << 20;
// The objects of a template, and the nodes of a glTF model, nest at most this many levels deep.
inline constexpr std::size_t kMaxObjectDepth = 100;

struct ArchiveContents {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> entries;
};

// Refuses entry names that are empty, absolute ("/x", "C:x"), contain "\", NUL, "." or ".." parts, or
// empty parts; folders are skipped. Truncated or corrupt zips, entries whose data is longer or shorter
// than declared, entries over kMaxEntryBytes and archives over kMaxArchiveBytes or kMaxEntries are an
// ArchiveError. An archive without manifest.json is one too.
ArchiveContents ReadArchiveContents(std::span<const std::uint8_t> zipBytes);

// Why an entry name is refused, or empty when it is fine.
std::string EntryNameProblem(std::string_view name);

}  // namespace assets
