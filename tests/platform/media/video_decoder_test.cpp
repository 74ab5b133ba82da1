/*
 * Writes short clips with the video writer and reads them back with the decoder, checking size,
 * rate, frame times, colours and orientation. The synthetic clip has a different colour in each
 * half and a green corner, so a wrong frame or a flipped picture shows up as a wrong pixel. Other
 * cases read a stored H.264 file, damaged or missing files, and pictures around the size limit.
 * Errors may come from the constructor or from a later read, so the tests put both inside the same
 * try block.
 */
#include "platform/media/video_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <filesystem>
#include <fstream>

#include "platform/media/video_writer.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using armod::testing::TempFolder;
using media::DecodedFrame;
using media::VideoDecodeError;
using media::VideoDecoder;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// 20 frames at 10 per second make a clip of two seconds.
constexpr int kFrames = 20;
constexpr int kRate = 10;

// Frames 0-9 red, 10-19 blue, each with a green block in its lower left quarter.
assets::Image ClipFrame(int index) {
  assets::Image image(kWidth, kHeight, assets::TextureFormat::RGB24);
  image.Fill(index < kFrames / 2 ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0, 1, 1});
  // Row 0 is the bottom of the picture, so low values of y fill the lower half.
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth / 2; ++x) image.SetPixel(x, y, {0, 1, 0, 1});
  }
  return image;
}

fs::path WriteClip(const fs::path& path) {
  media::VideoWriter writer(path.string(), kWidth, kHeight, kRate);
  for (int i = 0; i < kFrames; ++i) writer.WriteFrame(ClipFrame(i));
  // Finish comes before the path is handed on, because callers open the file for reading straight
  // away.
  writer.Finish();
  return path;
}

// Compares the first three channels, so it serves RGB24 and RGBA32 images alike. With a tolerance
// of 24, an expected 255 accepts 231 and up, and an expected 0 accepts up to 24.
void ExpectNear(const assets::Image& image, int x, int y, int r, int g, int b, const char* where) {
  const std::uint8_t* p = image.PixelAt(x, y);
  constexpr int kTolerance = 24;  // the encoder's colour space rounding
  EXPECT_NEAR(p[0], r, kTolerance) << where;
  EXPECT_NEAR(p[1], g, kTolerance) << where;
  EXPECT_NEAR(p[2], b, kTolerance) << where;
}

// Needs no engine: the decoder and the writer are used directly, on files in a temporary folder.
class VideoDecoderTest : public ::testing::Test {
 protected:
  TempFolder temp_;
};

TEST_F(VideoDecoderTest, DecodesEveryFrameWithItsColoursTimesAndOrientation) {
  VideoDecoder decoder(WriteClip(temp_.Path() / "clip.mp4").string());
  EXPECT_EQ(decoder.Width(), kWidth);
  EXPECT_EQ(decoder.Height(), kHeight);
  EXPECT_DOUBLE_EQ(decoder.FrameRate(), kRate);
  EXPECT_EQ(decoder.FrameCountHint(), kFrames);

  DecodedFrame frame;
  int count = 0;
  while (decoder.ReadFrame(frame)) {
    EXPECT_EQ(frame.index, count);
    // Times follow from the rate: frame 7 of a 10 per second clip is due at 0.7 s.
    EXPECT_NEAR(frame.seconds, count / static_cast<double>(kRate), 1e-6);
    ASSERT_EQ(frame.image.format, assets::TextureFormat::RGBA32);
    if (count == 0) {
      // The point (48, 36) lies outside the 32x24 green block and shows the background; (16, 12)
      // on the next line is the middle of the block. A picture turned upside down would fail the
      // second check.
      ExpectNear(frame.image, kWidth * 3 / 4, kHeight * 3 / 4, 255, 0, 0, "first frame, upper right");
      ExpectNear(frame.image, kWidth / 4, kHeight / 4, 0, 255, 0, "first frame, lower left");
      EXPECT_EQ(frame.image.PixelAt(0, 0)[3], 255);
    }
    // Frame 19 belongs to the blue half. The point (60, 44) is away from the green block and a
    // little inside the edge.
    if (count == kFrames - 1) ExpectNear(frame.image, kWidth - 4, kHeight - 4, 0, 0, 255, "last frame");
    ++count;
  }
  EXPECT_EQ(count, kFrames);
  EXPECT_FALSE(decoder.ReadFrame(frame)) << "the end stays the end";
}

TEST_F(VideoDecoderTest, RewindStartsAgainFromTheFirstFrame) {
  VideoDecoder decoder(WriteClip(temp_.Path() / "clip.mkv").string(), assets::TextureFormat::RGB24);
  DecodedFrame frame;
  // Reads to the end first, so that Rewind is tried on a decoder that has nothing left to give.
  while (decoder.ReadFrame(frame)) {
  }
  decoder.Rewind();
  ASSERT_TRUE(decoder.ReadFrame(frame));
  EXPECT_EQ(frame.index, 0);
  EXPECT_EQ(frame.seconds, 0);
  ASSERT_EQ(frame.image.format, assets::TextureFormat::RGB24);
  ExpectNear(frame.image, kWidth - 4, kHeight - 4, 255, 0, 0, "first frame again");
}

TEST_F(VideoDecoderTest, ReadsARealH264File) {
  VideoDecoder decoder((fs::path(ARMOD_TEST_DATA_DIR) / "video" / "tree.mp4").string());
  EXPECT_EQ(decoder.Width(), 320);
  EXPECT_EQ(decoder.Height(), 240);
  EXPECT_NEAR(decoder.FrameRate(), 15, 0.01);
  DecodedFrame frame;
  int count = 0;
  // Below any valid time, so a first frame at 0 s passes the strictly rising check.
  double last = -1;
  while (decoder.ReadFrame(frame)) {
    EXPECT_GT(frame.seconds, last) << "frame " << count;
    last = frame.seconds;
    ++count;
  }
  // 90 frames at 15 per second are six seconds of video.
  EXPECT_EQ(count, 90);
}

// A file that cannot be played is an error naming the file and the reason, at opening or at the latest
// when the damaged part is read.
TEST_F(VideoDecoderTest, BadFilesAreErrorsThatSayWhy) {
  const fs::path clip = WriteClip(temp_.Path() / "whole.mp4");
  const auto size = fs::file_size(clip);
  const fs::path truncated = temp_.Path() / "truncated.mp4";
  fs::copy_file(clip, truncated);
  // Half of a valid file: it starts like a real video but its later data is gone.
  fs::resize_file(truncated, size / 2);
  const fs::path text = temp_.Path() / "notes.mp4";
  std::ofstream(text) << "not a video at all";

  struct Case {
    const char* name;
    fs::path path;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", temp_.Path() / "missing.mp4", "no such file"},
      {"a folder", temp_.Path(), "no such file"},
      {"text", text, "not a video file"},
      {"truncated", truncated, ""},
  };
  for (const Case& c : cases) {
    // Opening and reading are both inside the try, and reading runs to the end, since damage may
    // show only at a later frame. Reaching ADD_FAILURE means that nothing was thrown.
    try {
      VideoDecoder decoder(c.path.string());
      DecodedFrame frame;
      while (decoder.ReadFrame(frame)) {
      }
      ADD_FAILURE() << c.name << ": no error";
    } catch (const VideoDecodeError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.path.string()), std::string::npos) << c.name << ": " << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
    }
  }
}

// A grey JPEG, which the video library opens as a one-frame motion-JPEG video.
fs::path WriteGreyJpeg(const fs::path& path, int width, int height) {
  // One byte per pixel, all mid grey.
  const std::vector<unsigned char> grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                        128);
  tjhandle handle = tjInitCompress();
  // A null buffer with size 0 makes TurboJPEG allocate the output itself, which is why tjFree has
  // to release it below.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int result =
      tjCompress2(handle, grey.data(), width, 0, height, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 50, 0);
  tjDestroy(handle);
  // The file is written only when compression succeeded; the buffer is released either way.
  if (result == 0)
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
  tjFree(out);
  return path;
}

// A picture larger than the engine may hold (a small file can declare one) is refused with the reason.
TEST_F(VideoDecoderTest, PicturesOverThePictureBudgetAreRefused) {
  // 6000 x 5600 is 33,600,000 pixels, just over the 33,554,432 of 32 Mi. 16400 x 16 is only
  // 262,400 pixels, so it is refused for its dimensions and not for its area.
  const struct {
    int width, height;
    const char* reason;
  } cases[] = {
      {6000, 5600, "its pictures of 6000x5600 are over the picture budget of 32 Mi pixels"},
      {16400, 16, "its pictures have no usable size (16400x16)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const fs::path path = WriteGreyJpeg(temp_.Path() / "huge.jpg", c.width, c.height);
    try {
      VideoDecoder decoder(path.string());
      DecodedFrame frame;
      decoder.ReadFrame(frame);
      ADD_FAILURE() << "opened at " << decoder.Width() << "x" << decoder.Height();
    } catch (const VideoDecodeError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.reason));
    }
  }
  // Just inside the budget it plays.
  VideoDecoder decoder(WriteGreyJpeg(temp_.Path() / "inside.jpg", 8192, 4096).string());
  // 8192 x 4096 is exactly 33,554,432 pixels, so the limit itself is still accepted.
  DecodedFrame frame;
  EXPECT_TRUE(decoder.ReadFrame(frame));
}

TEST_F(VideoDecoderTest, WriterRefusesFramesOfAnotherSize) {
  // This writer is valid; the 8x8 frame is refused later, when it is written. Writer errors use
  // the decoder's exception type.
  media::VideoWriter writer((temp_.Path() / "clip.mp4").string(), kWidth, kHeight, kRate);
  EXPECT_THAT(
      [&] { writer.WriteFrame(assets::Image(8, 8, assets::TextureFormat::RGBA32)); },
      ::testing::ThrowsMessage<VideoDecodeError>(::testing::HasSubstr("a frame of 8x8 in a video of 64x48")));
  // The odd width of 63 is refused in the constructor, before any frame is written, and the
  // message names the file.
  EXPECT_THAT([&] { media::VideoWriter((temp_.Path() / "odd.mp4").string(), 63, 48, kRate); },
              ::testing::ThrowsMessage<VideoDecodeError>(
                  ::testing::HasSubstr("odd.mp4\": needs an even width and height")));
}

}  // namespace
