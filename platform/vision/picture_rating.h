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
  // The features found, in the picture's pixels.
  std::vector<cv::KeyPoint> keypoints;
  // The share of the picture, 0 to 1, where features lie: of a 6x6 grid, the cells with 3 or more.
  double spread = 0;
  // The cells of that grid with fewer, where the picture gives recognition little to hold on to.
  std::vector<cv::Rect> weakAreas;
};

// `grey` is 8-bit grey; an empty picture rates 0.
PictureRating RatePicture(const cv::Mat& grey);

}  // namespace vision
