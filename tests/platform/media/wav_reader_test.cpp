/*
 * Feeds ReadWav with WAV files built in memory and checks the decoded floats, or the text of the
 * WavError for broken input. Integer samples are expected as fractions of full scale, so the
 * half-scale values used here come out as exactly 0.5 or -0.5. The broken files each carry one
 * defect and name the part of the message that must report it. The last test goes through
 * AudioClip::FromWav, which adds a name and a length in seconds.
 */
#include "platform/media/wav_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/media/audio_clip.h"
#include "tests/platform/media/wav_test_support.h"

namespace media::testing {
namespace {

// Sixteen-bit values are divided by 32768: 16384 gives 0.5 and -32768 gives -1, but 32767 gives
// 0.99997, hence the tolerance on the last one. Four samples over two channels make two frames.
TEST(WavReaderTest, ReadsPcm16IntoFloats) {
  const WavData wav = ReadWav(Pcm16(2, 22050, {0, 16384, -32768, 32767}));
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, 22050);
  EXPECT_EQ(wav.bitsPerSample, 16);
  EXPECT_EQ(wav.FrameCount(), 2u);
  ASSERT_EQ(wav.samples.size(), 4u);
  EXPECT_FLOAT_EQ(wav.samples[0], 0);
  EXPECT_FLOAT_EQ(wav.samples[1], 0.5f);
  EXPECT_FLOAT_EQ(wav.samples[2], -1);
  EXPECT_NEAR(wav.samples[3], 1, 1e-4f);
}

// The code is the WAV format tag, 1 for integer PCM and 3 for float; the sample bytes are
// little-endian.
struct FormatCase {
  const char* name;
  std::uint16_t code;
  int bits;
  Bytes sampleBytes;  // one mono sample
  float expected;
};

TEST(WavReaderTest, ReadsEverySupportedSampleFormat) {
  // Eight-bit samples are unsigned around 128: (192 - 128) / 128 = 0.5. The 24-bit value 0xC00000
  // is negative, -0x400000 / 0x800000 = -0.5, so its sign must be extended. 0x40000000 / 2^31 is
  // 0.5, and 0x3E800000 is the float 0.25. The first two bodies have an odd length and get a pad
  // byte, which must not count as a sample.
  const FormatCase cases[] = {
      {"8-bit unsigned", 1, 8, {0xC0}, 0.5f},
      {"24-bit", 1, 24, {0x00, 0x00, 0xC0}, -0.5f},
      {"32-bit integer", 1, 32, {0x00, 0x00, 0x00, 0x40}, 0.5f},
      {"32-bit float", 3, 32, {0x00, 0x00, 0x80, 0x3E}, 0.25f},
  };
  for (const FormatCase& c : cases) {
    const WavData wav =
        ReadWav(Riff({Chunk("fmt ", FormatBody(c.code, 1, 8000, c.bits)), Chunk("data", c.sampleBytes)}));
    ASSERT_EQ(wav.samples.size(), 1u) << c.name;
    EXPECT_FLOAT_EQ(wav.samples[0], c.expected) << c.name;
  }
}

TEST(WavReaderTest, SkipsUnknownChunksAndTheirPadding) {
  Bytes data;
  PutU16(data, 100);
  // The LIST body has three bytes, so a pad byte follows it. A reader that moved on by the stated
  // size alone would land on that byte and misread the tag of the format chunk.
  const WavData wav = ReadWav(
      Riff({Chunk("LIST", {'a', 'b', 'c'}), Chunk("fmt ", FormatBody(1, 1, 8000, 16)), Chunk("data", data)}));
  EXPECT_EQ(wav.samples.size(), 1u);
}

TEST(WavReaderTest, ReadsTheExtensibleFormat) {
  // With the tag 0xFFFE the real format stands in the first two bytes of the sub-format GUID, here
  // 1 for PCM. The extension size of 22 counts what follows it: 2 + 4 + 16 bytes.
  Bytes fmt = FormatBody(0xFFFE, 1, 8000, 16);
  PutU16(fmt, 22);  // extension size
  PutU16(fmt, 16);  // valid bits
  PutU32(fmt, 4);   // channel mask
  PutU16(fmt, 1);   // sub-format: PCM, then the rest of the GUID
  for (int i = 0; i < 14; ++i) fmt.push_back(0);
  Bytes data;
  PutU16(data, 0x4000);
  EXPECT_FLOAT_EQ(ReadWav(Riff({Chunk("fmt ", fmt), Chunk("data", data)})).samples.at(0), 0.5f);
}

// messagePart has to occur somewhere in the error text, so the rest of the wording is free to
// change.
struct BrokenCase {
  const char* name;
  Bytes bytes;
  const char* messagePart;
};

TEST(WavReaderTest, RejectsBrokenFilesWithAClearMessage) {
  const Bytes good = Pcm16(1, 8000, {1, 2, 3, 4});
  // The headers still promise eight bytes of samples, but five are left.
  Bytes truncated(good.begin(), good.end() - 3);
  // Six bytes at four per stereo frame make one and a half frames.
  Bytes halfFrame = Riff({Chunk("fmt ", FormatBody(1, 2, 8000, 16)), Chunk("data", {1, 2, 3, 4, 5, 6})});
  Bytes badAlign = Riff({Chunk("fmt ",
                               [] {
                                 Bytes f = FormatBody(1, 2, 8000, 16);
                                 // Byte 12 is the low byte of the block align, after fields of 2,
                                 // 2, 4 and 4 bytes. Two channels of 16 bits need 4, so 3
                                 // contradicts the other fields.
                                 f[12] = 3;
                                 return f;
                               }()),
                         Chunk("data", {0, 0, 0, 0})});
  // Two stereo frames of float silence whose last sample is `last`.
  auto stereoFloat = [](const Bytes& last) {
    // Twelve zero bytes are samples 0 to 2; `last` becomes sample 3, which is frame 1, channel 1,
    // counting from 0 as the messages do.
    Bytes data(12, 0);
    data.insert(data.end(), last.begin(), last.end());
    return Riff({Chunk("fmt ", FormatBody(3, 2, 8000, 32)), Chunk("data", data)});
  };
  // The text of x's is as long as a good file, so it fails on its tags and not on its length. The
  // float bytes read 0x7FC00000 (not a number), 0x7F800000 and 0xFF800000 (the two infinities).
  const BrokenCase cases[] = {
      {"empty", {}, "too short"},
      {"not RIFF", Bytes(good.size(), 'x'), "not a RIFF/WAVE file"},
      {"truncated data", truncated, "truncated"},
      {"no format", Riff({Chunk("data", {0, 0})}), "no format chunk"},
      {"no data", Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 16))}), "no data chunk"},
      {"compressed", Riff({Chunk("fmt ", FormatBody(2, 1, 8000, 4)), Chunk("data", {0})}), "not supported"},
      {"zero channels", Riff({Chunk("fmt ", FormatBody(1, 0, 8000, 16)), Chunk("data", {0})}),
       "channel count"},
      {"12-bit", Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 12)), Chunk("data", {0})}), "bits per sample"},
      {"short format", Riff({Chunk("fmt ", {1, 0, 1, 0}), Chunk("data", {0})}), "format chunk has 4 bytes"},
      {"half a frame", halfFrame, "whole number"},
      {"block align", badAlign, "block align"},
      {"a float sample that is not a number", stereoFloat({0x00, 0x00, 0xC0, 0x7F}),
       "float sample 3 (frame 1, channel 1) is not a number"},
      {"an infinite float sample", stereoFloat({0x00, 0x00, 0x80, 0x7F}),
       "float sample 3 (frame 1, channel 1) is infinite"},
      {"a float sample at minus infinity", stereoFloat({0x00, 0x00, 0x80, 0xFF}),
       "float sample 3 (frame 1, channel 1) is infinite"},
  };
  for (const BrokenCase& c : cases) {
    try {
      ReadWav(c.bytes);
      // Reached when nothing was thrown. An exception of another type is not caught here and fails
      // the test too.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const WavError& e) {
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(WavReaderTest, ClipFromWavKnowsItsLengthAndNamesItselfInErrors) {
  // Six mono samples at 4 per second last 1.5 s.
  const auto clip = AudioClip::FromWav("door.wav", Pcm16(1, 4, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(clip->Name(), "door.wav");
  EXPECT_EQ(clip->SampleCount(), 6u);
  EXPECT_FLOAT_EQ(clip->Length(), 1.5f);
  try {
    AudioClip::FromWav("bad.wav", Bytes{1, 2, 3});
    ADD_FAILURE() << "no error";
  } catch (const WavError& e) {
    // ReadWav is given no name, so the quoted one has to come from FromWav.
    EXPECT_NE(std::string(e.what()).find("\"bad.wav\""), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace media::testing
