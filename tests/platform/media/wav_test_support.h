/*
 * Files are composed from the inside out: the Put functions append little-endian fields, Chunk
 * wraps a body in tag and size, and Riff joins chunks under the outer header. Nothing is checked,
 * so contradictory values come out just as given.
 */
#pragma once
// Builds WAV files byte by byte, so tests can make good and broken ones.

#include <cstdint>
#include <string_view>
#include <vector>

namespace media::testing {

using Bytes = std::vector<std::uint8_t>;

// Bits above the lower 16 are dropped.
inline void PutU16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, std::uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}
inline void PutTag(Bytes& b, std::string_view tag) {
  b.insert(b.end(), tag.begin(), tag.end());
}

inline Bytes Chunk(std::string_view tag, const Bytes& body) {
  Bytes b;
  PutTag(b, tag);
  PutU32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  // The size field leaves the pad byte out: a 3-byte body states 3 but takes 12 bytes in all.
  if (body.size() % 2) b.push_back(0);
  return b;
}

inline Bytes FormatBody(std::uint16_t code, int channels, int rate, int bits) {
  Bytes b;
  PutU16(b, code);
  PutU16(b, static_cast<std::uint32_t>(channels));
  PutU32(b, static_cast<std::uint32_t>(rate));
  // Bytes per second, then bytes per frame: 16-bit stereo at 8000 gives 32000 and 4.
  PutU32(b, static_cast<std::uint32_t>(rate * channels * bits / 8));
  PutU16(b, static_cast<std::uint32_t>(channels * bits / 8));
  PutU16(b, static_cast<std::uint32_t>(bits));
  return b;
}

inline Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  PutTag(body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  PutTag(b, "RIFF");
  // Counts "WAVE" and the chunks, not the eight header bytes before them.
  PutU32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// 16-bit PCM with the given samples.
inline Bytes Pcm16(int channels, int rate, const std::vector<std::int16_t>& samples) {
  Bytes data;
  for (std::int16_t s : samples) PutU16(data, static_cast<std::uint16_t>(s));
  return Riff({Chunk("fmt ", FormatBody(1, channels, rate, 16)), Chunk("data", data)});
}

}  // namespace media::testing
