#pragma once
// How well a picture can be recognised and tracked, from 0 to 100, with the reasons for what it lacks.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace vision {

struct PictureRating {
  int score = 0;
  // In words, worst first: too small, low contrast, too few features, features clustered, repeated pattern.
  std::vector<std::string> reasons;
};

// `grey` is 8-bit grey; an empty picture rates 0.
PictureRating RatePicture(const cv::Mat& grey);

}  // namespace vision
