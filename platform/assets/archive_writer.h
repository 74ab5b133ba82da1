#pragma once
// Writes asset archives (zip files). The caller chooses entry names; readers check them on every open.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct ArchiveEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
  // Stored as they are instead of deflated: pictures and glTF binaries gain little from deflating and
  // load faster without it.
  bool store = false;
};

// The data of every stored entry starts on this many bytes in the file.
inline constexpr std::size_t kStoredAlignment = 16;

// Replaces the file at `path` only once the whole archive is written; throws ArchiveError. Stored entries
// come first, in the order given, then the deflated ones.
void WriteArchiveFile(const std::string& path, const std::vector<ArchiveEntry>& entries);

}  // namespace assets
