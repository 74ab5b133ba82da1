#include "platform/assets/archive_contents.h"

#include <zip.h>

#include <memory>

namespace assets {

namespace {

std::string ZipErrorText(zip_error_t* error) {
  return zip_error_strerror(error);
}

}  // namespace

std::string EntryNameProblem(std::string_view name) {
  if (name.empty()) return "an entry has an empty name";
  const std::string quoted = "entry \"" + std::string(name) + "\"";
  if (name.find('\0') != std::string_view::npos) return quoted + " has a NUL byte in its name";
  if (name.find('\\') != std::string_view::npos) return quoted + " has a backslash in its name";
  if (name.front() == '/') return quoted + " has an absolute name";
  if (name.size() >= 2 && name[1] == ':') return quoted + " names a drive";
  std::size_t start = 0;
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

ArchiveContents ReadArchiveContents(std::span<const std::uint8_t> zipBytes) {
  if (zipBytes.empty()) throw ArchiveError("the archive is empty");
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
  if (source == nullptr) {
    const std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    throw ArchiveError("cannot read the archive: " + text);
  }
  zip_t* raw = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (raw == nullptr) {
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
  ArchiveContents contents;
  std::size_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
      throw ArchiveError("entry " + std::to_string(i) + " cannot be read: " + zip_strerror(archive.get()));
    }
    std::string name(stat.name);
    if (!name.empty() && name.back() == '/') {
      name.pop_back();
      if (const std::string problem = EntryNameProblem(name); !problem.empty()) throw ArchiveError(problem);
      continue;
    }
    if (const std::string problem = EntryNameProblem(name); !problem.empty()) throw ArchiveError(problem);
    if (stat.size > kMaxEntryBytes) {
      throw ArchiveError("entry \"" + name + "\" declares " + std::to_string(stat.size) +
                         " bytes, over the limit of " + std::to_string(kMaxEntryBytes));
    }
    total += stat.size;
    if (total > kMaxArchiveBytes) {
      throw ArchiveError("the archive unpacks to more than " + std::to_string(kMaxArchiveBytes) + " bytes");
    }
    if (contents.entries.count(name)) throw ArchiveError("entry \"" + name + "\" appears twice");

    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive.get(), i, 0), zip_fclose);
    if (!file) throw ArchiveError("entry \"" + name + "\" cannot be opened: " + zip_strerror(archive.get()));
    // One byte more than declared is asked for, so data longer than its declared size is caught without
    // ever unpacking more than that.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size) + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
      const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, bytes.size() - got);
      if (n < 0) {
        throw ArchiveError("entry \"" + name + "\" is corrupt: " + zip_file_strerror(file.get()));
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > stat.size) throw ArchiveError("entry \"" + name + "\" holds more data than it declares");
    if (got < stat.size) throw ArchiveError("entry \"" + name + "\" is truncated");
    bytes.resize(got);
    contents.entries.emplace(std::move(name), std::move(bytes));
  }
  if (!contents.entries.count(kManifestName)) throw ArchiveError("the archive has no manifest.json");
  return contents;
}

}  // namespace assets
