#include "cloud/storage.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "cloud/postgres_storage.h"
#include "cloud/sqlite_storage.h"

namespace cloud {

std::string NewId() {
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("the system's random source failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  for (unsigned char byte : random) {
    id += kDigits[byte >> 4];
    id += kDigits[byte & 0xF];
  }
  return id;
}

bool IsValidId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::unique_ptr<Storage> OpenStorage(const std::string& url) {
  if (url.rfind("sqlite:", 0) == 0) return std::make_unique<SqliteStorage>(url.substr(7));
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return std::make_unique<PostgresStorage>(url);
  throw StorageError("the database URL must be sqlite:PATH or postgresql://...: " + RedactedUrl(url));
}

std::string RedactedUrl(const std::string& url) {
  // postgresql://user:password@host/... keeps the user; a password=... parameter is dropped too.
  std::string redacted = url;
  const std::size_t scheme = redacted.find("://");
  const std::size_t at = redacted.find('@');
  if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
    const std::size_t colon = redacted.find(':', scheme + 3);
    if (colon != std::string::npos && colon < at) redacted.replace(colon + 1, at - colon - 1, "***");
  }
  const std::size_t password = redacted.find("password=");
  if (password != std::string::npos) {
    const std::size_t end = redacted.find('&', password);
    redacted.replace(password + 9, (end == std::string::npos ? redacted.size() : end) - password - 9, "***");
  }
  return redacted;
}

}  // namespace cloud
