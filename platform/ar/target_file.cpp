/*
 * Converts image targets to and from the binary target data format. Encoding builds the features
 * first, because the JSON header states their length, then appends header, pixels, features and
 * checksum. Decoding goes from the outside in: minimum size, magic, version and checksum come
 * first, then the header's members, and the lengths they give must account for the whole file
 * before pixels or features are read. Problems found by these checks are thrown as
 * TargetFileError.
 */
#include "platform/ar/target_file.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/json_numbers.h"
#include "platform/vision/features.h"

namespace ar {

namespace {

constexpr char kMagic[4] = {'A', 'R', 'T', 'D'};

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // The lowest byte goes first whatever the machine's own byte order: version 2 is written as 2,
  // 0, 0, 0.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads without a bounds check, so four bytes must exist from the given offset. The 16-byte
// minimum in DecodeTargetFile ensures this for the version, the header length and the checksum.
std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return v;
}

std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // zlib takes the length as a uInt, which can be narrower than size_t. Pieces of at most 1 GiB
    // always fit, and the running value passed back in makes the result the same as for one pass.
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    crc = crc32(crc, bytes.data() + done, chunk);
    done += chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::vector<std::uint8_t> EncodeTargetFile(const Target& target) {
  if (target.Disposed()) throw TargetFileError("target data: the target was disposed");
  // It would be written as null and the file would no longer load.
  if (!std::isfinite(target.Scale()) || !(target.Scale() > 0)) {
    throw TargetFileError("target data: \"scale\": expected a positive finite number, got " +
                          std::to_string(target.Scale()));
  }
  nlohmann::ordered_json header;
  header["uniqueId"] = target.UniqueId();
  header["name"] = target.Name();
  header["scale"] = target.Scale();
  header["width"] = target.Picture().Width();
  header["height"] = target.Picture().Height();
  const Image& picture = target.Picture();
  // Encoded before the header is written out, since featureBytes needs the final length. A target
  // without features has them computed from a grey copy of its picture, so a file of the current
  // version carries them either way.
  const std::vector<std::uint8_t> features = vision::EncodeFeatures(
      target.Features() ? *target.Features()
                        : vision::ExtractPictureFeatures(vision::GreyFromRgb(
                              picture.Buffer().data(), picture.Width(), picture.Height())));
  header["featureBytes"] = features.size();
  const std::string text = header.dump();
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  PutU32(out, kTargetFileVersion);
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  const auto& pixels = target.Picture().Buffer();
  out.insert(out.end(), pixels.begin(), pixels.end());
  out.insert(out.end(), features.begin(), features.end());
  // The checksum is computed before its own four bytes are appended, so it covers everything ahead
  // of it, magic included.
  PutU32(out, Crc(out));
  return out;
}

std::shared_ptr<Target> DecodeTargetFile(std::span<const std::uint8_t> bytes) {
  // The smallest size that holds the fixed parts: magic, version, header length and checksum, four
  // bytes each. It also keeps the subtractions below from wrapping around.
  if (bytes.size() < 16)
    throw TargetFileError("target data: the file is truncated (" + std::to_string(bytes.size()) + " bytes)");
  if (std::memcmp(bytes.data(), kMagic, 4) != 0) throw TargetFileError("target data: not a target data file");
  const std::uint32_t version = GetU32(bytes, 4);
  if (version != kTargetFileVersion && version != kTargetFileVersionWithoutFeatures) {
    throw TargetFileError("target data: version " + std::to_string(version) + " is not supported");
  }
  const std::size_t stored = bytes.size() - 4;
  // Checked before the header length is used, so accidental damage is normally reported as a
  // checksum mismatch and not as some odd header error.
  if (GetU32(bytes, stored) != Crc(bytes.first(stored)))
    throw TargetFileError("target data: checksum mismatch");
  const std::uint32_t headerLength = GetU32(bytes, 8);
  // The 12 bytes ahead of the header are subtracted from the file's side, because adding them to a
  // huge 32-bit length could wrap. In a 100-byte file, 96 bytes precede the checksum and the
  // header may take at most 84.
  if (headerLength > stored - 12)
    throw TargetFileError("target data: the header runs past the end of the file");
  std::optional<engine::JsonValue> parsed;
  try {
    parsed =
        engine::ParseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 12, headerLength));
  } catch (const engine::JsonError& e) {
    throw TargetFileError(std::string("target data: bad header: ") + e.what());
  }
  if (!parsed || !parsed->IsObject()) throw TargetFileError("target data: bad header: not an object");
  const engine::JsonValue& header = *parsed;
  // A member the header must have; its value is checked by whoever reads it.
  const auto member = [&header](const char* key) -> const engine::JsonValue& {
    const engine::JsonValue* value = header.Find(key);
    if (value == nullptr) throw TargetFileError(std::string("target data: bad header: no \"") + key + "\"");
    return *value;
  };
  const auto text = [&member](const char* key) -> const std::string& {
    const engine::JsonValue& value = member(key);
    if (!value.IsString()) {
      throw TargetFileError(std::string("target data: \"") + key + "\": expected a string, got " +
                            engine::JsonTypeName(value));
    }
    return value.text;
  };
  std::int64_t size[2] = {};
  const char* sides[] = {"width", "height"};
  for (int i = 0; i < 2; ++i) {
    const std::string problem = engine::ReadJsonInteger(member(sides[i]), 1, kMaxTargetPictureSide, size[i]);
    if (!problem.empty()) throw TargetFileError(std::string("target data: \"") + sides[i] + "\": " + problem);
  }
  const auto width = static_cast<int>(size[0]);
  const auto height = static_cast<int>(size[1]);
  float scale = 0;
  if (const std::string problem = engine::ReadJsonFloat(member("scale"), scale, true); !problem.empty())
    throw TargetFileError("target data: \"scale\": " + problem);
  std::int64_t featureBytes = 0;
  // A version 1 file leaves featureBytes at 0, so the size check below then expects the pixels
  // alone.
  if (version >= kTargetFileVersion) {
    const std::string problem =
        engine::ReadJsonInteger(member("featureBytes"), 0, static_cast<std::int64_t>(stored), featureBytes);
    if (!problem.empty()) throw TargetFileError("target data: \"featureBytes\": " + problem);
  }
  const std::size_t pixelBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  // The match must be exact, so surplus bytes are refused as well as missing ones. A 4 by 2
  // picture has 24 pixel bytes; with a 100-byte header and 50 feature bytes the file is 190 bytes
  // long, and 186 - 12 - 100 = 74 = 24 + 50.
  if (stored - 12 - headerLength != pixelBytes + static_cast<std::size_t>(featureBytes)) {
    throw TargetFileError("target data: the picture does not match its size");
  }
  const auto* first = bytes.data() + 12 + headerLength;
  // The pixels are copied, so the picture does not depend on the caller's buffer.
  Image picture(width, height, std::vector<std::uint8_t>(first, first + pixelBytes));
  auto target = std::make_shared<Target>(text("uniqueId"), text("name"), std::move(picture), scale);
  if (version >= kTargetFileVersion) {
    try {
      target->SetFeatures(std::make_shared<const vision::Features>(vision::DecodeFeatures(
          bytes.subspan(12 + headerLength + pixelBytes, static_cast<std::size_t>(featureBytes)))));
    } catch (const vision::FeatureError& e) {
      // Translated so that callers meet damaged features as the same error type as a damaged
      // header.
      throw TargetFileError(std::string("target data: bad features: ") + e.what());
    }
  }
  return target;
}

}  // namespace ar
