#pragma once
// A target's picture as recognition and tracking use it: its features, a grey working copy to align
// against, and the points on it that are good to follow from frame to frame.

#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "platform/vision/features.h"

namespace vision {

struct Picture {
  // The picture's own size; homographies and corners are in these pixels.
  cv::Size size;
  Features features;
  // The picture scaled down, for alignment and appearance checks, and the map of its pixels to the picture's.
  cv::Mat working;
  cv::Matx33d workingToPicture = cv::Matx33d::eye();
  // Points good to follow, in picture pixels.
  std::vector<cv::Point2f> trackPoints;
};

// Builds the picture from its grey pixels; `stored` features (from a target data file) are used as they
// are, otherwise they are computed. Throws FeatureError for an empty or non-grey picture.
std::shared_ptr<const Picture> MakePicture(const cv::Mat& grey, std::optional<Features> stored = {});

}  // namespace vision
