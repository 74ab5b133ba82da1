// WAV files: read, or refused with a WavError.

#include "platform/media/wav_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const media::WavData wav = media::ReadWav(armod::fuzz::Bytes(data, size));
    armod::fuzz::FuzzCheck(wav.channels > 0, "a read WAV has channels");
  } catch (const media::WavError&) {
  }
  return 0;
}
