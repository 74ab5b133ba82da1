/*
 * Checks that images survive encoding to PNG and JPEG and decoding again, that real pictures
 * decode with their known sizes, and that bad bytes end in an ImageError with a fitting message.
 * Most inputs come from one generated gradient, whose channels depend on the position, so flipped
 * or shifted pixels show. Broken inputs are made by cutting, flipping or patching encoded bytes.
 * The last test passes one PixelBudget through several decodes, so its calls depend on their
 * order.
 */
#include "platform/assets/image_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "tests/platform/assets/test_files.h"

namespace {

using armod::testing::ReadBytes;
using armod::testing::TestData;
using assets::Image;
using assets::TextureFormat;

// Red runs from 0 to 255 along x and green along y: at width 37, x = 18 gives 18 * 255 / 36 = 127.
// The std::max keeps an image one pixel wide or high from dividing by zero.
Image Gradient(int width, int height, TextureFormat format) {
  Image image(width, height, format);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.PixelAt(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
      p[2] = 128;
      if (format == TextureFormat::RGBA32) p[3] = static_cast<std::uint8_t>((x + y) % 256);
    }
  }
  return image;
}

TEST(ImageCodec, PngRoundTripIsExactAndKeepsRowsBottomUp) {
  for (const auto [format, compression] : {std::pair(TextureFormat::RGB24, assets::PngCompression::Small),
                                           std::pair(TextureFormat::RGBA32, assets::PngCompression::Small),
                                           std::pair(TextureFormat::RGB24, assets::PngCompression::Fast),
                                           std::pair(TextureFormat::RGBA32, assets::PngCompression::Fast)}) {
    SCOPED_TRACE(compression == assets::PngCompression::Fast ? "fast" : "small");
    // With 37 pixels a row takes 111 bytes in RGB24, not a multiple of four, so a codec that
    // padded its rows would not give equal pixels.
    const Image original = Gradient(37, 21, format);
    const Image decoded = assets::DecodePng(assets::EncodePng(original, compression));
    EXPECT_EQ(decoded.width, 37);
    EXPECT_EQ(decoded.height, 21);
    EXPECT_EQ(decoded.format, format);
    EXPECT_EQ(decoded.pixels, original.pixels);
  }
}

TEST(ImageCodec, JpegRoundTripStaysCloseAndHigherQualityIsCloser) {
  const Image original = Gradient(64, 48, TextureFormat::RGB24);
  // Mean absolute difference per channel byte, on the 0 to 255 scale, after one trip through JPEG
  // at the given quality.
  auto meanError = [&](int quality) {
    const Image decoded = assets::DecodeJpeg(assets::EncodeJpeg(original, quality));
    EXPECT_EQ(decoded.width, 64);
    EXPECT_EQ(decoded.height, 48);
    double sum = 0;
    for (std::size_t i = 0; i < original.pixels.size(); ++i)
      sum += std::abs(original.pixels[i] - decoded.pixels[i]);
    return sum / original.pixels.size();
  };
  const double high = meanError(95);
  EXPECT_LT(high, 3.0);
  EXPECT_LT(high, meanError(10));
  // The lowest row of the image is the first row of the buffer: red ramps along it, green stays 0.
  const Image decoded = assets::DecodeJpeg(assets::EncodeJpeg(original, 95));
  // Green is 0 in row 0 and 47 * 255 / 47 = 255 in row 47; the margin of 12 leaves room for JPEG
  // loss, while a flipped image would swap the two.
  EXPECT_LT(decoded.PixelAt(0, 0)[1], 12);
  EXPECT_GT(decoded.PixelAt(0, 47)[1], 243);
}

TEST(ImageCodec, EncodingAnRgbaImageAsJpegDropsAlpha) {
  const Image decoded = assets::DecodeJpeg(assets::EncodeJpeg(Gradient(16, 16, TextureFormat::RGBA32), 90));
  EXPECT_EQ(decoded.format, TextureFormat::RGB24);
}

TEST(ImageCodec, RealPicturesDecodeWithTheirSizes) {
  struct Case {
    const char* file;
    int width;
    int height;
  };
  for (const Case& c : {Case{"pictures/box.png", 324, 223}, Case{"pictures/graf1.png", 800, 640},
                        Case{"pictures/messi5.jpg", 548, 342}, Case{"pictures/chelsea.png", 451, 300}}) {
    const Image image = assets::DecodeImage(ReadBytes(TestData(c.file)));
    EXPECT_EQ(image.width, c.width) << c.file;
    EXPECT_EQ(image.height, c.height) << c.file;
    EXPECT_EQ(image.format, TextureFormat::RGB24) << c.file;
  }
}

TEST(ImageCodec, GreyscalePngIsSpreadOverThreeEqualChannels) {
  const Image image = assets::DecodePng(ReadBytes(TestData("pictures/box.png")));
  // The samples run along a diagonal up to (294, 196), inside the 324x223 picture.
  for (int i = 0; i < 50; ++i) {
    const std::uint8_t* p = image.PixelAt(i * 6, i * 4);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
  }
}

// The same PNG declaring another size; its data holds far fewer pixels.
std::vector<std::uint8_t> WithSize(std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height) {
  const auto header = armod::testing::PngOfSize(width, height);
  // Bytes 16 to 32 are the 13 bytes of IHDR data and their 4-byte CRC. Copying the CRC along keeps
  // the header valid, so the decoder gets as far as judging the size.
  std::copy(header.begin() + 16, header.begin() + 33, png.begin() + 16);
  return png;
}

// The same JPEG declaring another size in its frame header.
std::vector<std::uint8_t> WithJpegSize(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                       std::uint16_t height) {
  // The search starts after the two-byte start marker and looks for FF C0, the baseline frame
  // header. Length and precision fill offsets 2 to 4, then come height and width, high byte first:
  // 16384 is written as 0x40, 0x00. The bound keeps i + 8 inside the data.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(ImageCodec, BadInputIsAClearErrorNeverACrash) {
  const auto png = assets::EncodePng(Gradient(8, 8, TextureFormat::RGB24));
  const auto jpeg = ReadBytes(TestData("pictures/messi5.jpg"));
  const auto small = assets::EncodeJpeg(Gradient(8, 8, TextureFormat::RGB24));
  auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  // Changes every seventh byte from `from` on; starting at 40 leaves the PNG signature and IHDR,
  // the first 33 bytes, as they were.
  auto flipped = [](std::vector<std::uint8_t> bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); i += 7) bytes[i] ^= 0x5a;
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // Sizes are refused for three reasons: a side over the limit (20000), too many pixels although
  // each side is allowed (16384x16384), and more pixels than the file's few bytes could hold
  // (5000x5000). The prefix tells which decoder refused.
  const std::vector<Case> cases = {
      {"empty", {}, "neither a PNG nor a JPEG"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "neither a PNG nor a JPEG"},
      {"the truncated JPEG", ReadBytes(TestData("pictures/truncated.jpg")), "JPEG: "},
      {"a JPEG cut in half", cut(jpeg, jpeg.size() / 2), "JPEG: "},
      {"a JPEG of 3 bytes", cut(jpeg, 3), "JPEG: "},
      {"a JPEG with corrupt data", flipped(jpeg, 700), "JPEG: "},
      {"a PNG cut in half", cut(png, png.size() / 2), "PNG: "},
      {"a PNG signature only", cut(png, 8), "PNG: "},
      {"a PNG with corrupt data", flipped(png, 40), "PNG: "},
      {"a PNG over the side limit", WithSize(png, 20000, 8), "PNG: image size 20000x8 is outside"},
      {"a PNG of 16384x16384", WithSize(png, 16384, 16384), "PNG: image size 16384x16384 is more than"},
      {"a small PNG declaring 5000x5000", WithSize(png, 5000, 5000),
       "bytes cannot hold an image of 5000x5000"},
      {"a JPEG of 16384x16384", WithJpegSize(small, 16384, 16384),
       "JPEG: image size 16384x16384 is more than"},
      {"a small JPEG declaring 4000x4000", WithJpegSize(small, 4000, 4000),
       "bytes cannot hold an image of 4000x4000"},
  };
  for (const Case& c : cases) {
    try {
      assets::DecodeImage(c.bytes);
      ADD_FAILURE() << c.name << " decoded";
    } catch (const assets::ImageError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message)) << c.name;
    }
  }
}

TEST(ImageCodec, ImagesOverTheSideLimitAreRefusedBeforeAllocating) {
  EXPECT_THAT([&] { Image(assets::kMaxImageSide + 1, 1, TextureFormat::RGB24); },
              ::testing::ThrowsMessage<std::invalid_argument>(
                  ::testing::HasSubstr("image size 16385x1 is outside 0..16384 a side")));
}

TEST(ImageCodec, PicturesTakeTheirPixelsFromABudgetUntilItIsSpent) {
  const auto png = assets::EncodePng(Gradient(8, 8, TextureFormat::RGBA32));
  const auto jpeg = assets::EncodeJpeg(Gradient(8, 4, TextureFormat::RGB24));
  // The budget counts pixels, not bytes: the 8x8 PNG takes 64 and the 8x4 JPEG 32, which leaves
  // 16, too few for the JPEG's 32 a second time.
  assets::PixelBudget budget(64 + 32 + 16);
  EXPECT_EQ(assets::DecodeImage(png, &budget).width, 8);
  EXPECT_EQ(assets::DecodeImage(jpeg, &budget).height, 4);
  EXPECT_EQ(budget.Left(), 16u);
  try {
    assets::DecodeImage(jpeg, &budget);
    ADD_FAILURE() << "decoded past the budget";
  } catch (const assets::ImageError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("JPEG: image size 8x4 is more than the 16 pixels"));
  }
  EXPECT_EQ(budget.Left(), 16u) << "a refused picture takes nothing";
}

}  // namespace
