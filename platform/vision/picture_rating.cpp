/*
 * Scores a grey picture by starting at 100 and subtracting a penalty for each measure that falls
 * short: size, contrast, number of features, how widely they spread and how often they repeat.
 * Each penalty grows in a straight line from zero at its threshold up to its own weight, and
 * carries the words that explain it. The penalties are gathered first and summed at the end, so
 * the reasons can be listed by weight. Features are extracted once, and the count, grid and
 * repetition checks all use them.
 */
#include "platform/vision/picture_rating.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "platform/vision/features.h"

namespace vision {

namespace {
constexpr int kGoodShortSide = 240;
constexpr double kGoodContrast = 40;  // standard deviation of grey levels
constexpr int kGoodFeatures = 400;
constexpr int kMinUsableFeatures = 30;
constexpr int kGrid = 6;
// Two features this alike (of 256 bits) and apart are one pattern seen twice.
constexpr int kTwinDistance = 40;
constexpr float kTwinApart = 12;
}  // namespace

PictureRating RatePicture(const cv::Mat& grey) {
  PictureRating rating;
  if (grey.empty() || grey.type() != CV_8UC1) {
    rating.reasons.push_back("no picture");
    return rating;
  }
  std::vector<std::pair<double, std::string>> penalties;
  const int shortSide = std::min(grey.cols, grey.rows);
  if (shortSide < kGoodShortSide) {
    // A short side of 120 is half of 240, so it costs 30 * (1 - 0.5) = 15 points.
    penalties.push_back({30.0 * (1 - static_cast<double>(shortSide) / kGoodShortSide),
                         "too small (" + std::to_string(grey.cols) + "x" + std::to_string(grey.rows) +
                             " pixels; " + std::to_string(kGoodShortSide) + " or more on the short side)"});
  }
  cv::Scalar mean, deviation;
  cv::meanStdDev(grey, mean, deviation);
  if (deviation[0] < kGoodContrast) {
    penalties.push_back({35.0 * (1 - deviation[0] / kGoodContrast), "low contrast"});
  }
  const Features features = ExtractPictureFeatures(grey);
  const auto count = static_cast<int>(features.keypoints.size());
  if (count < kGoodFeatures) {
    penalties.push_back({45.0 * (1 - static_cast<double>(count) / kGoodFeatures),
                         "too few features (" + std::to_string(count) + ")"});
  }
  int cells[kGrid][kGrid] = {};
  for (const cv::KeyPoint& k : features.keypoints) {
    // The clamp keeps a keypoint on or past the border inside the array; x equal to the width
    // would otherwise give column 6.
    ++cells[std::clamp(static_cast<int>(k.pt.y * kGrid / grey.rows), 0, kGrid - 1)]
           [std::clamp(static_cast<int>(k.pt.x * kGrid / grey.cols), 0, kGrid - 1)];
  }
  int covered = 0;
  for (int row = 0; row < kGrid; ++row) {
    for (int column = 0; column < kGrid; ++column) {
      if (cells[row][column] >= 3) {
        ++covered;
        continue;
      }
      const int x = column * grey.cols / kGrid;
      const int y = row * grey.rows / kGrid;
      // The size is the next cell's start less this one's, so rounding leaves no gaps: 100 pixels
      // wide gives columns 0 to 16, then 16 to 33.
      rating.weakAreas.emplace_back(x, y, (column + 1) * grey.cols / kGrid - x,
                                    (row + 1) * grey.rows / kGrid - y);
    }
  }
  const double share = static_cast<double>(covered) / (kGrid * kGrid);
  rating.spread = share;
  rating.keypoints = features.keypoints;
  if (count > 0) {
    if (share < 0.7)
      penalties.push_back({40.0 * (0.7 - share) / 0.7, "features clustered in part of the picture"});
    // Counts features that have at least one twin; the break keeps a feature with several from
    // counting again. The distance scales with width, so 12 pixels at 640 become 6 at 320.
    int twins = 0;
    for (int i = 0; i < count; ++i) {
      for (int j = 0; j < count; ++j) {
        if (i == j ||
            cv::norm(features.keypoints[static_cast<std::size_t>(i)].pt -
                     features.keypoints[static_cast<std::size_t>(j)].pt) < kTwinApart * grey.cols / 640.0f)
          continue;
        if (DescriptorDistance(features.descriptors.ptr<std::uint8_t>(i),
                               features.descriptors.ptr<std::uint8_t>(j)) < kTwinDistance) {
          ++twins;
          break;
        }
      }
    }
    // The penalty starts above a share of 0.2 and is full at 0.6; a share of 0.4 costs 20.
    const double repeated = static_cast<double>(twins) / count;
    if (repeated > 0.2)
      penalties.push_back({40.0 * std::min(1.0, (repeated - 0.2) / 0.4), "repeated pattern"});
  }
  std::sort(penalties.begin(), penalties.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  double score = 100;
  for (const auto& [amount, reason] : penalties) {
    score -= amount;
    rating.reasons.push_back(reason);
  }
  // With almost no features there is nothing to recognise, whatever else the picture has.
  if (count < kMinUsableFeatures) score = 0;
  // The penalties together can exceed 100, so the sum may be negative before the clamp.
  rating.score = std::clamp(static_cast<int>(std::lround(score)), 0, 100);
  return rating;
}

}  // namespace vision
