#pragma once
// Target data files: one image target (unique id, name, physical size, picture) in a versioned binary file.
//
// Layout, little-endian: "ARTD" magic, u32 version (2), u32 header length, the header as one line of JSON
// {"uniqueId","name","scale","width","height","featureBytes"} (scale a positive finite number, width and
// height integers from 1 to kMaxTargetPictureSide), width*height*3 bytes of RGB888 picture rows top to
// bottom, featureBytes bytes of the picture's recognition features (as vision::EncodeFeatures writes them),
// and a CRC-32 of everything before it. Version 1 files have neither "featureBytes" nor features; they
// still load, and their features are computed when they are needed.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/ar/target.h"

namespace ar {

class TargetFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::uint32_t kTargetFileVersion = 2;
constexpr std::uint32_t kTargetFileVersionWithoutFeatures = 1;
// Pictures larger than this on a side are refused, so a corrupt header cannot ask for a huge buffer.
constexpr int kMaxTargetPictureSide = 8192;

// Writes the current version; the features are computed from the picture when the target has none.
std::vector<std::uint8_t> EncodeTargetFile(const Target& target);
// Throws TargetFileError naming what is wrong: magic, version, truncation, header, size or checksum.
std::shared_ptr<Target> DecodeTargetFile(std::span<const std::uint8_t> bytes);

}  // namespace ar
