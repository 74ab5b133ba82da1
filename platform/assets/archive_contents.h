#pragma once
// The checked entries of an asset archive (a zip file), unpacked in memory. Nothing is ever extracted to
// disk, and every entry name is checked, so no name can reach outside the archive.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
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

// The bytes of one entry: a view into the archive's file (an entry stored as it is), or bytes of their own
// (an entry that was deflated, or one made in memory). They stay valid as long as any copy of them does,
// whatever happens to the contents they came from, and never change.
class EntryBytes {
 public:
  EntryBytes() = default;
  EntryBytes(std::vector<std::uint8_t> bytes);  // NOLINT: implicit, so a vector is an entry
  template <class Iterator>
  EntryBytes(Iterator first, Iterator last) : EntryBytes(std::vector<std::uint8_t>(first, last)) {}
  // `view` lies in memory that `owner` keeps.
  EntryBytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> view)
      : owner_(std::move(owner)), view_(view) {}

  const std::uint8_t* data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const std::uint8_t* begin() const { return view_.data(); }
  const std::uint8_t* end() const { return view_.data() + view_.size(); }
  operator std::span<const std::uint8_t>() const { return view_; }  // NOLINT: implicit, as a span
  std::vector<std::uint8_t> ToVector() const { return {begin(), end()}; }
  // What keeps the bytes; sharing it keeps them as they are.
  const std::shared_ptr<const void>& Owner() const { return owner_; }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const std::uint8_t> view_;
};

// An entry stored as it is, whose CRC-32 is still to be compared (see VerifyChecksums).
struct UncheckedEntry {
  std::string name;
  EntryBytes bytes;
  std::uint32_t crc = 0;
};

struct ArchiveContents {
  std::map<std::string, EntryBytes, std::less<>> entries;
  // The size of the zip whose bytes the stored entries view.
  std::size_t zipSize = 0;
  // Empty unless the checksums were left for later.
  std::vector<UncheckedEntry> unchecked;
};

enum class Checksums {
  Verify,  // every entry's CRC-32 is compared before ReadArchiveContents returns
  Later,   // the stored entries' are left in ArchiveContents::unchecked, for VerifyChecksums
};

// Refuses entry names that are empty, absolute ("/x", "C:x"), contain "\", NUL, "." or ".." parts, or
// empty parts; folders are skipped. Truncated or corrupt zips, entries whose data is longer or shorter
// than declared, entries over kMaxEntryBytes and archives over kMaxArchiveBytes or kMaxEntries are an
// ArchiveError. An archive without manifest.json is one too.
// Stored entries are views into the zip's bytes, which `owner` keeps and the entries share; only deflated
// ones are unpacked. Every offset is read from `zipBytes` and checked against its size.
ArchiveContents ReadArchiveContents(std::shared_ptr<const void> owner, std::span<const std::uint8_t> zipBytes,
                                    Checksums checksums = Checksums::Verify);
ArchiveContents ReadArchiveContents(std::vector<std::uint8_t>&& zipBytes,
                                    Checksums checksums = Checksums::Verify);
// Copies the bytes first.
ArchiveContents ReadArchiveContents(std::span<const std::uint8_t> zipBytes,
                                    Checksums checksums = Checksums::Verify);

// Compares the CRC-32 of every entry left unchecked with its stored one; throws ArchiveError naming the
// first that differs. Safe on any thread.
void VerifyChecksums(const std::vector<UncheckedEntry>& unchecked);

// The same comparison in pieces that several threads share: workers Help, and the thread that needs the
// answer calls Finish, which computes every piece not yet done itself, so it never waits for another thread
// (one that the system has set aside, say).
class ChecksumCheck {
 public:
  explicit ChecksumCheck(std::vector<UncheckedEntry> entries);
  ChecksumCheck(const ChecksumCheck&) = delete;
  ChecksumCheck& operator=(const ChecksumCheck&) = delete;

  // Computes pieces until none is left to begin. Safe on any thread.
  void Help();
  // Throws ArchiveError naming the first entry whose CRC-32 differs from its stored one.
  void Finish();

 private:
  struct Piece {
    std::size_t entry = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  std::uint32_t Compute(const Piece& piece) const;

  std::vector<UncheckedEntry> entries_;
  std::vector<Piece> pieces_;
  // A piece's CRC, valid once its flag is set.
  std::unique_ptr<std::uint32_t[]> crcs_;
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::atomic<std::size_t> next_{0};
};

// Why an entry name is refused, or empty when it is fine.
std::string EntryNameProblem(std::string_view name);

}  // namespace assets
