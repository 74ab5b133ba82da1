/*
 * Reads a zip held in memory into a map of named entries, checking names, sizes and checksums on
 * the way. libzip opens the archive and lists its entries, while CentralDirectory reads the same
 * list straight from the bytes, so that StoredData can find uncompressed entries and view them in
 * place. Whatever cannot be viewed is unpacked through libzip into its own buffer. Viewed entries
 * bypass libzip's checksum test, so they are gathered in unchecked and compared by ChecksumCheck,
 * either before the read returns or later by the caller.
 */
#include "platform/assets/archive_contents.h"

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace assets {

namespace {

std::string ZipErrorText(zip_error_t* error) {
  return zip_error_strerror(error);
}

// Where an entry's data lies in the zip, as its central directory says.
struct Location {
  // Points into the zip's bytes, so a Location must not outlive them.
  std::string_view name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t packedSize = 0;
  std::uint32_t size = 0;
  std::uint32_t localHeader = 0;
};

// Built byte by byte, so the result depends on neither the pointer's alignment nor the host's byte
// order. The caller makes sure the bytes are in range.
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The central directory in libzip's order, so stored entries can be viewed where they lie; none when the
// zip is not a plain one (a ZIP64 one, or one with bytes before it), which is then read through libzip alone.
// libzip has checked the zip already; every offset is checked here again against the bytes.
std::optional<std::vector<Location>> CentralDirectory(std::span<const std::uint8_t> zip, std::size_t count) {
  constexpr std::size_t kEndSize = 22, kEntrySize = 46;
  if (zip.size() < kEndSize) return std::nullopt;
  // The end record is the last 22 bytes and a comment of the length it gives.
  std::size_t end = zip.size() - kEndSize;
  // A comment's length is a 16-bit field, so the record starts at most 65535 bytes before its
  // latest possible place. For a zip of 100000 bytes the search runs from 99978 down to 34443.
  const std::size_t lowest = end > 0xFFFF ? end - 0xFFFF : 0;
  for (;; --end) {
    const std::uint8_t* p = zip.data() + end;
    // The signature could also occur inside a comment, so the comment length must also lead
    // exactly to the end of the zip.
    if (U32(p) == 0x06054b50 && end + kEndSize + U16(p + 20) == zip.size()) break;
    if (end == lowest) return std::nullopt;
  }
  const std::uint8_t* record = zip.data() + end;
  if (U16(record + 10) != count) return std::nullopt;
  std::size_t at = U32(record + 16);
  // From here on "at" never exceeds "end", so "end - at" cannot wrap below zero. Checks are
  // written as subtractions from the space left for that reason.
  if (at > end || U32(record + 12) > end - at) return std::nullopt;
  std::vector<Location> locations;
  locations.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (kEntrySize > end - at) return std::nullopt;
    const std::uint8_t* p = zip.data() + at;
    // With bytes in front of the zip the recorded offset points too early, so the signature is not
    // found and the caller falls back to libzip.
    if (U32(p) != 0x02014b50) return std::nullopt;
    const std::size_t nameSize = U16(p + 28), extraSize = U16(p + 30), commentSize = U16(p + 32);
    if (nameSize + extraSize + commentSize > end - at - kEntrySize) return std::nullopt;
    locations.push_back({std::string_view(reinterpret_cast<const char*>(p + kEntrySize), nameSize),
                         U16(p + 8), U16(p + 10), U32(p + 20), U32(p + 24), U32(p + 42)});
    at += kEntrySize + nameSize + extraSize + commentSize;
  }
  return locations;
}

// The data of a stored entry where it lies, or none when it cannot be viewed safely.
std::optional<std::span<const std::uint8_t>> StoredData(std::span<const std::uint8_t> zip,
                                                        const Location& entry, std::string_view name,
                                                        std::uint64_t size) {
  constexpr std::size_t kLocalSize = 30;
  constexpr std::uint32_t kWide = 0xFFFFFFFF;  // sizes and offsets of a ZIP64 entry
  // Flag bit 0 marks an encrypted entry, whose bytes are not its content. Name and sizes must also
  // agree with what libzip reported, so a mismatch between the two listings ends in the fallback.
  if (entry.method != ZIP_CM_STORE || (entry.flags & 1) != 0 || entry.name != name || entry.size != size ||
      entry.packedSize != size || entry.size == kWide || entry.localHeader == kWide)
    return std::nullopt;
  const std::size_t at = entry.localHeader;
  if (at > zip.size() || kLocalSize > zip.size() - at) return std::nullopt;
  const std::uint8_t* p = zip.data() + at;
  if (U32(p) != 0x04034b50) return std::nullopt;
  // The local header has its own name and extra lengths, and the extra field may differ from the
  // central one, so the data's start is worked out from these.
  const std::size_t nameSize = U16(p + 26), extraSize = U16(p + 28);
  const std::size_t data = at + kLocalSize + nameSize + extraSize;
  if (data > zip.size() || size > zip.size() - data) return std::nullopt;
  // The data offset lies within the zip, so the name before it does too and can be compared
  // without another check.
  if (std::string_view(reinterpret_cast<const char*>(p + kLocalSize), nameSize) != name) return std::nullopt;
  return zip.subspan(data, static_cast<std::size_t>(size));
}

}  // namespace

EntryBytes::EntryBytes(std::vector<std::uint8_t> bytes) {
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  // The view points at the vector's heap buffer, which stays in place when the shared pointer
  // moves into owner_.
  view_ = *owned;
  owner_ = std::move(owned);
}

void VerifyChecksums(const std::vector<UncheckedEntry>& unchecked) {
  ChecksumCheck(unchecked).Finish();
}

ChecksumCheck::ChecksumCheck(std::vector<UncheckedEntry> entries) : entries_(std::move(entries)) {
  // Small, so that what a helper has begun and not finished costs little to compute again.
  constexpr std::size_t kPieceBytes = std::size_t{128} << 10;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    const std::size_t size = entries_[e].bytes.size();
    std::size_t offset = 0;
    // The body runs once even for an empty entry, giving it one piece of size 0. An entry of 300
    // KiB gives pieces of 128, 128 and 44 KiB.
    do {
      const std::size_t piece = std::min(kPieceBytes, size - offset);
      pieces_.push_back({e, offset, piece});
      offset += piece;
    } while (offset < size);
  }
  // make_unique zeroes both arrays, so every done flag starts as false.
  crcs_ = std::make_unique<std::uint32_t[]>(pieces_.size());
  done_ = std::make_unique<std::atomic<bool>[]>(pieces_.size());
}

std::uint32_t ChecksumCheck::Compute(const Piece& piece) const {
  // libdeflate's CRC-32 runs on the processor's carry-less multiply, several times faster than zlib's.
  return static_cast<std::uint32_t>(
      libdeflate_crc32(0, entries_[piece.entry].bytes.data() + piece.offset, piece.size));
}

void ChecksumCheck::Help() {
  // fetch_add hands each index to one thread only, so no two helpers write the same slot. The
  // counter may run past the number of pieces, which just ends the loop.
  for (std::size_t i = next_.fetch_add(1); i < pieces_.size(); i = next_.fetch_add(1)) {
    crcs_[i] = Compute(pieces_[i]);
    done_[i].store(true, std::memory_order_release);
  }
}

// Helpers may still be computing when this returns or throws, so the object has to live until
// every Help call has ended.
void ChecksumCheck::Finish() {
  Help();
  std::size_t i = 0;
  // The index i runs on across entries, which works because the constructor lays the pieces out in
  // entry order.
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    std::uint32_t crc = 0;
    for (bool first = true; i < pieces_.size() && pieces_[i].entry == e; ++i, first = false) {
      // A piece another thread has begun and not finished is computed again here rather than waited for.
      const std::uint32_t piece = done_[i].load(std::memory_order_acquire) ? crcs_[i] : Compute(pieces_[i]);
      crc =
          first
              ? piece
              : static_cast<std::uint32_t>(crc32_combine(crc, piece, static_cast<z_off_t>(pieces_[i].size)));
    }
    if (crc != entries_[e].crc)
      throw ArchiveError("entry \"" + entries_[e].name + "\" is corrupt: CRC error");
  }
}

std::string EntryNameProblem(std::string_view name) {
  if (name.empty()) return "an entry has an empty name";
  const std::string quoted = "entry \"" + std::string(name) + "\"";
  if (name.find('\0') != std::string_view::npos) return quoted + " has a NUL byte in its name";
  if (name.find('\\') != std::string_view::npos) return quoted + " has a backslash in its name";
  if (name.front() == '/') return quoted + " has an absolute name";
  if (name.size() >= 2 && name[1] == ':') return quoted + " names a drive";
  std::size_t start = 0;
  // Each part between slashes is tested by itself: "a/../b" is refused for its second part and
  // "a//b" for the empty one, while "a/..b" passes.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return quoted + " climbs out of the archive with \"..\"";
    if (part == ".") return quoted + " has a \".\" part";
    if (part.empty() && end != name.size()) return quoted + " has an empty part";
    start = end + 1;
  }
  return {};
}

ArchiveContents ReadArchiveContents(std::vector<std::uint8_t>&& zipBytes, Checksums checksums) {
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(zipBytes));
  // The view is taken before the call because the order in which arguments are evaluated is not
  // fixed, and the move empties owned.
  const std::span<const std::uint8_t> view = *owned;
  return ReadArchiveContents(std::move(owned), view, checksums);
}

ArchiveContents ReadArchiveContents(std::span<const std::uint8_t> zipBytes, Checksums checksums) {
  // The temporary vector picks the overload that takes ownership, so the entries view this copy
  // and not the caller's bytes.
  return ReadArchiveContents(std::vector<std::uint8_t>(zipBytes.begin(), zipBytes.end()), checksums);
}

ArchiveContents ReadArchiveContents(std::shared_ptr<const void> owner, std::span<const std::uint8_t> zipBytes,
                                    Checksums checksums) {
  if (zipBytes.empty()) throw ArchiveError("the archive is empty");
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer; it belongs to owner and must stay valid while the
  // archive is open.
  zip_source_t* source = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
  if (source == nullptr) {
    const std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    throw ArchiveError("cannot read the archive: " + text);
  }
  zip_t* raw = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (raw == nullptr) {
    // A failed open leaves the source with us. After a successful one the archive owns it, and
    // zip_discard releases both without writing anything.
    zip_source_free(source);
    const std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    throw ArchiveError("not a readable zip archive (truncated or corrupt?): " + text);
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, void (*)(zip_t*)> archive(raw, zip_discard);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::size_t>(count) > kMaxEntries) {
    throw ArchiveError("the archive has more than " + std::to_string(kMaxEntries) + " entries");
  }
  const std::optional<std::vector<Location>> locations =
      CentralDirectory(zipBytes, static_cast<std::size_t>(count));
  ArchiveContents contents;
  contents.zipSize = zipBytes.size();
  std::size_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Raw names come back without conversion, so they can be compared byte for byte with those
    // CentralDirectory read.
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
      throw ArchiveError("entry " + std::to_string(i) + " cannot be read: " + zip_strerror(archive.get()));
    }
    std::string name(stat.name);
    if (!name.empty() && name.back() == '/') {
      // Folder entries end in a slash. Their names are checked without it, then they are skipped
      // and count towards neither the size total nor the map.
      name.pop_back();
      if (const std::string problem = EntryNameProblem(name); !problem.empty()) throw ArchiveError(problem);
      continue;
    }
    if (const std::string problem = EntryNameProblem(name); !problem.empty()) throw ArchiveError(problem);
    if (stat.size > kMaxEntryBytes) {
      throw ArchiveError("entry \"" + name + "\" declares " + std::to_string(stat.size) +
                         " bytes, over the limit of " + std::to_string(kMaxEntryBytes));
    }
    // Each size is limited before it is added and the total is tested after every step, so the sum
    // stays below 1 GiB plus 256 MiB and cannot overflow.
    total += stat.size;
    if (total > kMaxArchiveBytes) {
      throw ArchiveError("the archive unpacks to more than " + std::to_string(kMaxArchiveBytes) + " bytes");
    }
    if (contents.entries.count(name)) throw ArchiveError("entry \"" + name + "\" appears twice");

    // A stored entry is viewed where it lies; its checksum is compared below, or left for later.
    if (locations && (stat.valid & ZIP_STAT_CRC) && (stat.valid & ZIP_STAT_COMP_METHOD) &&
        stat.comp_method == ZIP_CM_STORE) {
      if (const auto data =
              StoredData(zipBytes, (*locations)[static_cast<std::size_t>(i)], stat.name, stat.size)) {
        EntryBytes bytes(owner, *data);
        // Both records share the owner and the same bytes. The name is copied here because the
        // next line moves it.
        contents.unchecked.push_back({name, bytes, stat.crc});
        contents.entries.emplace(std::move(name), std::move(bytes));
        continue;
      }
    }

    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive.get(), i, 0), zip_fclose);
    if (!file) throw ArchiveError("entry \"" + name + "\" cannot be opened: " + zip_strerror(archive.get()));
    // One byte more than declared is asked for, so data longer than its declared size is caught without
    // ever unpacking more than that.
    const std::size_t room = static_cast<std::size_t>(stat.size) + 1;
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[room]);  // not zeroed: every byte kept is read
    std::size_t got = 0;
    // For a declared size of 10, room is 11: 11 bytes read means too much data, 10 is right and 9
    // is truncated. Reading on to the end also lets libzip compare the CRC-32, so these entries do
    // not go into unchecked.
    while (got < room) {
      const zip_int64_t n = zip_fread(file.get(), bytes.get() + got, room - got);
      if (n < 0) {
        throw ArchiveError("entry \"" + name + "\" is corrupt: " + zip_file_strerror(file.get()));
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > stat.size) throw ArchiveError("entry \"" + name + "\" holds more data than it declares");
    if (got < stat.size) throw ArchiveError("entry \"" + name + "\" is truncated");
    const std::span<const std::uint8_t> data(bytes.get(), got);
    contents.entries.emplace(std::move(name), EntryBytes(std::move(bytes), data));
  }
  if (!contents.entries.count(kManifestName)) throw ArchiveError("the archive has no manifest.json");
  if (checksums == Checksums::Verify) {
    VerifyChecksums(contents.unchecked);
    // Cleared after a successful check, so an empty list tells the caller that nothing is left to
    // verify.
    contents.unchecked.clear();
  }
  return contents;
}

}  // namespace assets
