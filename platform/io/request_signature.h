#pragma once
// The signature every request to the cloud service carries, made with the caller's secret, which never
// travels: the lowercase hex of HMAC-SHA256(secret, METHOD "\n" PATH "\n" TIME "\n" hex SHA-256 of the body),
// PATH with its query and TIME in Unix seconds, in the headers below.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace io {

inline constexpr const char* kAppHeader = "X-Armod-App";
inline constexpr const char* kKeyHeader = "X-Armod-Key";
inline constexpr const char* kTimeHeader = "X-Armod-Time";
inline constexpr const char* kSignatureHeader = "X-Armod-Signature";
// How far a request's time may be from the service's, either way.
inline constexpr std::int64_t kMaxClockSkewSeconds = 300;

std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(std::string_view text);
std::string HmacSha256Hex(std::string_view secret, std::string_view message);
std::string RequestSignature(std::string_view secret, std::string_view method, std::string_view pathAndQuery,
                             std::int64_t time, std::string_view body);
// Equal strings, compared in a time that does not depend on where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace io
