/*
 * Hashes and signs with OpenSSL and returns digests as lowercase hex. RequestSignature joins a
 * request's parts into one text, the body reduced to its SHA-256, and computes an HMAC over it;
 * ConstantTimeEqual compares two such results. A failing digest or HMAC call throws
 * std::runtime_error.
 */
#include "platform/io/request_signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace io {

namespace {
std::string Hex(const unsigned char* bytes, unsigned int size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The high half goes first and zeros are kept, so 0x0A gives "0a" and a 32-byte digest gives
    // 64 characters.
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}
}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return Hex(digest, size);
}

std::string Sha256Hex(std::string_view text) {
  return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string HmacSha256Hex(std::string_view secret, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &size))
    throw std::runtime_error("HMAC-SHA256 failed");
  return Hex(digest, size);
}

std::string RequestSignature(std::string_view secret, std::string_view method, std::string_view pathAndQuery,
                             std::int64_t time, std::string_view body) {
  // Both ends must build this text byte for byte alike: "GET\n/a?b=1\n100\n" and then the body's
  // 64 hex digits, without a final newline. An empty body still adds its hash.
  std::string message;
  message.append(method).append("\n").append(pathAndQuery).append("\n").append(std::to_string(time));
  message.append("\n").append(Sha256Hex(body));
  return HmacSha256Hex(secret, message);
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads one count from both sides, so unequal sizes must leave first.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace io
