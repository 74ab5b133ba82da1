// Target data files: written, read back, refused when corrupt, and loaded as an image target's source.

#include "platform/ar/target_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/target.h"
#include "tests/platform/ar/ar_session_fixture.h"
#include "tests/support/json_number_cases.h"

namespace {

using ::testing::HasSubstr;

// Encodes targets to bytes and reads them back, both directly and through an image target that a
// tracker follows. Two helpers build files by hand from any header text with a matching checksum,
// so a bad header is refused for its own fault. Damaged copies of a properly saved file cover the
// rest, and each must raise TargetFileError with a text that names the fault.
class TargetFileTest : public armod::testing::ArSessionTest {};

// A target data file with this header and a 1x1 picture, its checksum made right.
std::vector<std::uint8_t> TargetFileWithHeader(const std::string& header) {
  // Four letters mark the format, then the version follows in four bytes, lowest first. The
  // version therefore starts at byte 4, which a case below changes.
  std::vector<std::uint8_t> out = {'A', 'R', 'T', 'D', 1, 0, 0, 0};
  // The header's length in four bytes, lowest first: 300 characters would give 44, 1, 0, 0, since
  // 300 = 1 * 256 + 44.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(header.size() >> (8 * i)));
  out.insert(out.end(), header.begin(), header.end());
  // Three bytes for one pixel, so a header that is meant to decode must describe a picture of 1 by
  // 1.
  out.insert(out.end(), {10, 20, 30});
  // The checksum covers everything written so far and is appended last; a byte added after this
  // line would not be covered.
  const auto crc = static_cast<std::uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size())));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return out;
}

// Width and scale are passed as text, so a case can write numbers that no int or float could hold.
// The height stays 1 to match the single pixel.
std::string TargetHeader(const std::string& width, const std::string& scale) {
  return R"({"uniqueId":"u","name":"n","scale":)" + scale + R"(,"width":)" + width + R"(,"height":1})";
}

TEST_F(TargetFileTest, TargetDataFilesRoundTripAndCorruptOnesAreRefused) {
  ar::Image picture(4, 2);
  picture.Pixel(3, 1)[0] = 200;
  ar::Target target("0123abcd", "card", picture, 0.08f);
  const std::string path = (AppDataPath() / "card.etd").string();
  ASSERT_TRUE(target.Save(Engine().Files(), path));
  const auto bytes = Engine().Files().ReadAllBytes(path);
  auto loaded = ar::DecodeTargetFile(bytes);
  EXPECT_EQ(loaded->UniqueId(), "0123abcd");
  EXPECT_EQ(loaded->Name(), "card");
  EXPECT_FLOAT_EQ(loaded->Scale(), 0.08f);
  EXPECT_FLOAT_EQ(loaded->AspectRatio(), 2.0f);
  EXPECT_EQ(loaded->Picture().Buffer(), picture.Buffer());

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  auto flipped = bytes;
  // The header text starts at byte 12, so byte 20 lies inside it. The checksum is left as it was
  // and no longer fits.
  flipped[20] ^= 0xFF;
  auto otherVersion = bytes;
  // The checksum is not made right here either, yet the expected error names the version, so the
  // version is checked first.
  otherVersion[4] = 9;
  const auto withHeader = TargetFileWithHeader;
  const auto header = TargetHeader;
  // A control: the same helpers with good numbers give a file that decodes, so the refusals below
  // are due to the values put in.
  ASSERT_EQ(ar::DecodeTargetFile(withHeader(header("1", "0.5")))->Scale(), 0.5f);
  // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits; 1e39 fits a double but exceeds
  // the largest float, about 3.4e38. An empty file is "truncated", while the cut at 30 bytes is
  // long enough to reach the checksum and fails there.
  const Case cases[] = {
      {"empty", {}, "truncated"},
      {"a float width of 1e10", withHeader(header("1e10", "1")),
       "\"width\": expected an integer from 1 to 8192, got 10000000000.0"},
      {"a width that wraps to 1", withHeader(header("4294967297", "1")),
       "\"width\": expected an integer from 1 to 8192, got 4294967297"},
      {"a scale of 1e300", withHeader(header("1", "1e300")), "\"scale\": expected a positive finite number"},
      {"a scale of 1e39, infinite as a float", withHeader(header("1", "1e39")),
       "\"scale\": expected a positive"},
      {"a scale of 0", withHeader(header("1", "0")), "\"scale\": expected a positive finite number, got 0"},
      {"a header that is no object", withHeader("[1]"), "bad header"},
      {"truncated", {bytes.begin(), bytes.begin() + 30}, "checksum"},
      {"not ours", std::vector<std::uint8_t>(64, 'x'), "not a target data file"},
      {"a flipped byte", flipped, "checksum"},
      {"another version", otherVersion, "version 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ar::DecodeTargetFile(c.bytes);
      ADD_FAILURE() << "expected an error";
    } catch (const ar::TargetFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  ar::Target infinite("u", "n", picture, std::numeric_limits<float>::infinity());
  EXPECT_THAT([&] { ar::EncodeTargetFile(infinite); },
              ::testing::ThrowsMessage<ar::TargetFileError>(
                  ::testing::HasSubstr("\"scale\": expected a positive finite number, got inf")))
      << "it would be written as null";
  target.Dispose();
  EXPECT_FALSE(target.Save(Engine().Files(), path)) << "a disposed target writes nothing";
  EXPECT_FALSE(target.Save(Engine().Files(), (AppDataPath() / "missing" / "x.etd").string()));
}

TEST_F(TargetFileTest, TargetDataFileSourceLoadsTheSavedTarget) {
  ar::Image picture(8, 8);
  ar::Target("feed", "saved", picture, 0.05f).Save(Engine().Files(), (AppDataPath() / "saved.etd").string());
  auto* tracker = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
  auto* target = Engine().CreateObject("t").AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::TargetDataFile;
    t.targetDataFileSource.path = (AppDataPath() / "saved.etd").string();
    t.tracker = tracker;
  });
  // The simulated camera shows the target by the name stored in it. The ID "feed" checked below
  // can have come from nowhere but the file.
  sim_.Show("saved");
  StepFrames(2);
  ASSERT_NE(target->Target(), nullptr);
  EXPECT_EQ(target->Target()->UniqueId(), "feed");
  EXPECT_TRUE(target->IsTracked());
}

TEST(TargetDataFile, TheScaleIsRoundedOnceFromItsText) {
  for (const armod::testing::JsonNumberCase& c : armod::testing::kJsonNumberCases) {
    SCOPED_TRACE(c.text);
    const auto scale = ar::DecodeTargetFile(TargetFileWithHeader(TargetHeader("1", c.text)))->Scale();
    // Comparing bits catches a result one float step off. Going through a double first can round
    // twice and end on the neighbouring float.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(scale), c.bits);
  }
}

}  // namespace
