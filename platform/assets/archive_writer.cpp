#include "platform/assets/archive_writer.h"

#include <zip.h>

#include <algorithm>

#include "platform/assets/archive_contents.h"

namespace assets {

namespace {

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kExtraHeaderSize = 4;
// The id of the local extra field that pads an entry's data onto kStoredAlignment bytes (Android's
// zipalign uses the same one).
constexpr zip_uint16_t kPaddingField = 0xD935;

}  // namespace

void WriteArchiveFile(const std::string& path, const std::vector<ArchiveEntry>& given) {
  // Stored entries go first, so where each one's data lands is known before it is written, and a padding
  // field in its local header puts it on kStoredAlignment bytes; readers then view the arrays in it where
  // they lie.
  std::vector<const ArchiveEntry*> entries;
  for (const ArchiveEntry& entry : given) entries.push_back(&entry);
  std::stable_partition(entries.begin(), entries.end(), [](const ArchiveEntry* e) { return e->store; });

  int error = 0;
  // libzip writes to a temporary file beside the target and renames it over the target when closing.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_error_t zipError;
    zip_error_init_with_code(&zipError, error);
    const std::string text = zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    throw ArchiveError("cannot create \"" + path + "\": " + text);
  }
  std::size_t offset = 0;
  for (const ArchiveEntry* stored : entries) {
    const ArchiveEntry& entry = *stored;
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = source == nullptr ? -1
                                                : zip_file_add(archive, entry.name.c_str(), source,
                                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      if (source != nullptr) zip_source_free(source);
      const std::string text = zip_strerror(archive);
      zip_discard(archive);
      throw ArchiveError("cannot add \"" + entry.name + "\" to \"" + path + "\": " + text);
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    if (!entry.store) continue;
    std::size_t padding = 0;
    if (const std::size_t past = (offset + kLocalHeaderSize + entry.name.size()) % kStoredAlignment;
        past != 0) {
      padding = kStoredAlignment - past;
      if (padding < kExtraHeaderSize) padding += kStoredAlignment;
      const std::vector<zip_uint8_t> zeros(padding - kExtraHeaderSize, 0);
      zip_file_extra_field_set(archive, static_cast<zip_uint64_t>(index), kPaddingField, ZIP_EXTRA_FIELD_NEW,
                               zeros.data(), static_cast<zip_uint16_t>(zeros.size()), ZIP_FL_LOCAL);
    }
    offset += kLocalHeaderSize + entry.name.size() + padding + entry.bytes.size();
  }
  if (zip_close(archive) != 0) {
    const std::string text = zip_strerror(archive);
    zip_discard(archive);
    throw ArchiveError("cannot write \"" + path + "\": " + text);
  }
}

}  // namespace assets
