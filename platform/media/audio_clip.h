#pragma once
// A sound held in memory as float samples, such as one read from a WAV file.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace media {

class AudioClip : public engine::Object {
 public:
  AudioClip(std::string name, int channels, int frequency, std::vector<float> samples);

  // Throws WavError, naming the clip, when the bytes are not a readable WAV file.
  static std::unique_ptr<AudioClip> FromWav(std::string name, std::span<const std::uint8_t> bytes);

  int Channels() const { return channels_; }
  int Frequency() const { return frequency_; }
  // Samples per channel.
  std::size_t SampleCount() const {
    return channels_ > 0 ? samples_.size() / static_cast<std::size_t>(channels_) : 0;
  }
  // Seconds.
  float Length() const;
  // Interleaved by channel, from -1 to 1.
  const std::vector<float>& Samples() const { return samples_; }

 private:
  int channels_;
  int frequency_;
  std::vector<float> samples_;
};

}  // namespace media
