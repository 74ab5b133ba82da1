#include "platform/assets/archive_writer.h"

#include <zip.h>

#include "platform/assets/archive_contents.h"

namespace assets {

void WriteArchiveFile(const std::string& path, const std::vector<ArchiveEntry>& entries) {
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
  for (const ArchiveEntry& entry : entries) {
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
  }
  if (zip_close(archive) != 0) {
    const std::string text = zip_strerror(archive);
    zip_discard(archive);
    throw ArchiveError("cannot write \"" + path + "\": " + text);
  }
}

}  // namespace assets
