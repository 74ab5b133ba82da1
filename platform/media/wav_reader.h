#pragma once
// Reads RIFF/WAVE files of uncompressed samples (8, 16, 24 or 32-bit integer, 32-bit float) into floats.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace media {

// A WAV file that cannot be read; the message says what is wrong and where.
class WavError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WavData {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  // Interleaved by channel, from -1 to 1.
  std::vector<float> samples;

  std::size_t FrameCount() const {
    return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
  }
};

// Throws WavError for anything but a complete, well-formed file of a supported sample format.
WavData ReadWav(std::span<const std::uint8_t> bytes);

}  // namespace media
