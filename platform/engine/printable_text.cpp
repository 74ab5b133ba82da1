/*
 * Copies printable ASCII and well-formed UTF-8 sequences through unchanged and writes every other
 * byte as a hex escape, scanning left to right and asking SequenceLength about each byte from 0x80
 * up.
 */
#include "platform/engine/printable_text.h"

#include <cstddef>

namespace engine {

namespace {

// The length of the well-formed UTF-8 sequence that starts `text` (overlong forms, surrogates and code
// points past U+10FFFF are not), or 0.
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // Bounds for the second byte only; the leads below narrow them. E0 80 80 would be overlong, ED
  // A0 80 a surrogate and F4 90 80 80 past U+10FFFF, so each fails here.
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      out += text[i++];
      continue;
    }
    if (byte >= 0x80) {
      if (const std::size_t length = SequenceLength(text.substr(i)); length > 0) {
        out.append(text.substr(i, length));
        i += length;
        continue;
      }
    }
    // Only one byte is escaped before scanning resumes, so valid text after a broken lead
    // survives: E2 41 gives \xe2 followed by A.
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
    ++i;
  }
  return out;
}

}  // namespace engine
