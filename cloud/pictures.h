#pragma once
// Pictures that come to the service: a target's picture (PNG or JPEG) and a camera frame, decoded within a
// pixel budget into the grey pixels recognition works on. A picture that is refused says why.

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <span>
#include <stdexcept>
#include <string>

#include "cloud/storage.h"

namespace cloud {

// A picture the service will not take, with the reason for the caller.
class PictureRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most pixels a target's picture or a camera frame may decode to (4096 x 4096).
inline constexpr std::size_t kPictureBudgetPixels = std::size_t{4096} * 4096;

// The grey pixels, top row first, of a PNG or JPEG.
cv::Mat DecodeGrey(std::span<const std::uint8_t> bytes, std::size_t budgetPixels = kPictureBudgetPixels);

struct PreparedTarget {
  int width = 0;
  int height = 0;
  Bytes features;
  int rating = 0;
  std::string reasons = "[]";  // a JSON list of strings
};

// A target's picture checked, and its recognition features computed; a picture with too few features to
// be found is refused.
PreparedTarget PrepareTarget(std::span<const std::uint8_t> bytes);

// The target's picture with its recognition features drawn on it, as a PNG; throws PictureRefused for a
// record whose picture or features do not decode.
Bytes FeaturePicture(const TargetRecord& target);

// A new target (a new ID, its picture prepared); throws PictureRefused.
TargetRecord NewTarget(const std::string& name, double width, const std::string& meta, const Bytes& picture,
                       std::int64_t created);

}  // namespace cloud
