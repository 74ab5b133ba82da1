#pragma once
// Brings a picture's homography onto the camera frame's pixels: the picture, warped by the homography
// it has, is matched point by point against the frame with optical flow, which lands its corners within
// a fraction of a pixel and removes drift. Also tells whether the frame really shows the picture there.

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "platform/vision/picture.h"

namespace vision {

struct Alignment {
  cv::Matx33d homography;
  // Corresponding points that agreed with the homography: in the frame and on the picture.
  std::vector<cv::Point2f> framePoints;
  std::vector<cv::Point2f> picturePoints;
};

// None when too few of the picture's points were found in the frame near where the homography puts them.
std::optional<Alignment> AlignPicture(const Picture& picture, const cv::Mat& frame,
                                      const cv::Matx33d& homography, int passes = 2);

// How much of the picture the frame shows at the homography's place: the share of the picture's textured
// blocks, among those in view, whose pixels correlate with the frame's. 0 when none is in view.
double AppearanceScore(const Picture& picture, const cv::Mat& frame, const cv::Matx33d& homography);

}  // namespace vision
