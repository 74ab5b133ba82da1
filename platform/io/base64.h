#pragma once
// Base64 (the standard alphabet, with padding) for the binary fields of JSON bodies.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace io {

std::string EncodeBase64(std::span<const std::uint8_t> bytes);
// None for text that is not base64 (a wrong length, a character outside the alphabet, bad padding).
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace io
