/*
 * Builds clips from ready samples or from WAV bytes and works out how long they last.
 */
#include "platform/media/audio_clip.h"

#include <utility>

#include "platform/media/wav_reader.h"

namespace media {

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> samples)
    : channels_(channels), frequency_(frequency), samples_(std::move(samples)) {
  SetName(std::move(name));
}

std::unique_ptr<AudioClip> AudioClip::FromWav(std::string name, std::span<const std::uint8_t> bytes) {
  WavData wav;
  try {
    wav = ReadWav(bytes);
  } catch (const WavError& e) {
    // Rethrown with the clip's name, since ReadWav is given only the bytes.
    throw WavError("audio clip \"" + name + "\": " + e.what());
  }
  return std::make_unique<AudioClip>(std::move(name), wav.channels, wav.sampleRate, std::move(wav.samples));
}

float AudioClip::Length() const {
  // Guards the division. For example, 88200 samples in 2 channels at 44100 Hz are 44100 per
  // channel, so 1 second.
  if (frequency_ <= 0) return 0;
  return static_cast<float>(static_cast<double>(SampleCount()) / frequency_);
}

}  // namespace media
