/*
 * Parses a WAV file held in memory into interleaved floats. ReadWav walks the chunks, passes the
 * format chunk to ReadFormat for validation and remembers the first data chunk, then converts that
 * data one sample at a time through Sample. ReadFormat's checks are what let the later code divide
 * by the block size and pick a conversion by bit depth alone. Problems are thrown as WavError
 * through Fail.
 */
#include "platform/media/wav_reader.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace media {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 64;

// Assembles little-endian bytes by hand, so neither the host's byte order nor the alignment of p
// matters.
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Compares exactly four bytes, so both sides must have that many.
bool Tag(const std::uint8_t* p, std::string_view tag) {
  return std::memcmp(p, tag.data(), 4) == 0;
}

[[noreturn]] void Fail(const std::string& problem) {
  throw WavError("WAV: " + problem);
}

struct Format {
  std::uint16_t code;
  int channels;
  int sampleRate;
  int blockAlign;
  int bitsPerSample;
};

Format ReadFormat(std::span<const std::uint8_t> chunk) {
  if (chunk.size() < 16) Fail("format chunk has " + std::to_string(chunk.size()) + " bytes, needs 16");
  // A sample rate above 2147483647 turns negative in the cast and is rejected below. The byte rate
  // at offset 8 is not read.
  Format f{U16(&chunk[0]), U16(&chunk[2]), static_cast<int>(U32(&chunk[4])), U16(&chunk[12]),
           U16(&chunk[14])};
  if (f.code == kFormatExtensible) {
    if (chunk.size() < 40)
      Fail("extensible format chunk has " + std::to_string(chunk.size()) + " bytes, needs 40");
    // The sub-format GUID starts with the plain format code.
    f.code = U16(&chunk[24]);
  }
  if (f.code != kFormatPcm && f.code != kFormatFloat) {
    Fail("sample format " + std::to_string(f.code) + " is not supported (only uncompressed samples)");
  }
  if (f.channels < 1 || f.channels > kMaxChannels)
    Fail("channel count " + std::to_string(f.channels) + " is invalid");
  if (f.sampleRate <= 0) Fail("sample rate " + std::to_string(f.sampleRate) + " is invalid");
  const bool bitsOk = f.code == kFormatFloat ? f.bitsPerSample == 32
                                             : (f.bitsPerSample == 8 || f.bitsPerSample == 16 ||
                                                f.bitsPerSample == 24 || f.bitsPerSample == 32);
  if (!bitsOk) Fail(std::to_string(f.bitsPerSample) + " bits per sample are not supported for this format");
  // Stereo 16-bit must give 2 * 2 = 4. Passing this also means the block size is above zero and
  // samples are packed without gaps.
  if (f.blockAlign != f.channels * (f.bitsPerSample / 8)) {
    Fail("block align " + std::to_string(f.blockAlign) + " does not match " + std::to_string(f.channels) +
         " channels of " + std::to_string(f.bitsPerSample) + " bits");
  }
  return f;
}

// Expects a format that passed ReadFormat and enough bytes at p for one sample.
float Sample(const std::uint8_t* p, const Format& f) {
  switch (f.bitsPerSample) {
    case 8:
      // 8-bit samples are unsigned around 128: 0 becomes -1, 128 becomes 0 and 255 about 0.992.
      return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16:
      return static_cast<float>(static_cast<std::int16_t>(U16(p))) / 32768.0f;
    case 24: {
      std::int32_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
      // Extends the sign from bit 23: 0xFFFFFF is 16777215, minus 16777216 gives -1.
      if (v & 0x800000) v -= 0x1000000;
      return static_cast<float>(v) / 8388608.0f;
    }
    default:
      break;
  }
  const std::uint32_t bits = U32(p);
  if (f.code == kFormatFloat) {
    float value;
    // Copies the bit pattern; a pointer cast would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(bits)) / 2147483648.0);
}

}  // namespace

// The format and data chunks may come in either order, since both are checked after the walk. An
// empty data chunk gives no samples and is not an error.
WavData ReadWav(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12)
    Fail("file has " + std::to_string(bytes.size()) + " bytes, too short for a RIFF header");
  if (!Tag(&bytes[0], "RIFF") || !Tag(&bytes[8], "WAVE")) Fail("not a RIFF/WAVE file");
  // Writers that stream often leave the RIFF size wrong, so chunks are bounded by the bytes actually there.
  std::optional<Format> format;
  std::optional<std::span<const std::uint8_t>> data;
  std::size_t at = 12;
  // Fewer than 8 trailing bytes cannot hold a chunk header and are ignored. The loop also ends
  // cleanly when an odd-sized last chunk lacks its padding byte and the position lands one past
  // the end.
  while (at + 8 <= bytes.size()) {
    const std::uint8_t* header = &bytes[at];
    const std::uint64_t size = U32(header + 4);
    const std::size_t body = at + 8;
    // Written as a subtraction so it cannot overflow; the loop condition guarantees that body is
    // within the file.
    if (size > bytes.size() - body) {
      Fail("chunk \"" + std::string(reinterpret_cast<const char*>(header), 4) + "\" at byte " +
           std::to_string(at) + " declares " + std::to_string(size) + " bytes, only " +
           std::to_string(bytes.size() - body) + " remain (truncated file)");
    }
    const auto chunk = bytes.subspan(body, static_cast<std::size_t>(size));
    // A second format chunk is an error, while later data chunks and unknown chunks are skipped.
    if (Tag(header, "fmt ")) {
      if (format) Fail("second format chunk at byte " + std::to_string(at));
      format = ReadFormat(chunk);
    } else if (Tag(header, "data") && !data) {
      data = chunk;
    }
    // Chunks are padded to an even length.
    at = body + static_cast<std::size_t>(size) + (size & 1);
  }
  if (!format) Fail("no format chunk");
  if (!data) Fail("no data chunk");
  if (data->size() % static_cast<std::size_t>(format->blockAlign) != 0) {
    Fail("data chunk of " + std::to_string(data->size()) + " bytes is not a whole number of " +
         std::to_string(format->blockAlign) + "-byte frames (truncated file)");
  }

  WavData wav;
  wav.channels = format->channels;
  wav.sampleRate = format->sampleRate;
  wav.bitsPerSample = format->bitsPerSample;
  const std::size_t step = static_cast<std::size_t>(format->bitsPerSample / 8);
  wav.samples.reserve(data->size() / step);
  // The size is a multiple of the block size, itself a multiple of step, so no bytes are left
  // over.
  for (std::size_t i = 0; i + step <= data->size(); i += step) {
    const float sample = Sample(&(*data)[i], *format);
    // Only float samples can hold these; a mixer fed one would spread it through everything it plays.
    if (!std::isfinite(sample)) {
      // In a stereo file, sample 5 is reported as frame 2, channel 1.
      const std::size_t index = i / step, channels = static_cast<std::size_t>(format->channels);
      Fail("float sample " + std::to_string(index) + " (frame " + std::to_string(index / channels) +
           ", channel " + std::to_string(index % channels) + ") is " +
           (std::isnan(sample) ? "not a number" : "infinite"));
    }
    wav.samples.push_back(sample);
  }
  return wav;
}

}  // namespace media
