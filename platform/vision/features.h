#pragma once
// Keypoints with binary descriptors, spread over the whole image at several scales: computed once for a
// target's picture (and stored with it) and for every camera frame that is searched.

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>
#include <stdexcept>
#include <vector>

namespace vision {

struct Features {
  // Keypoint positions are in the pixels of the image they were found in.
  std::vector<cv::KeyPoint> keypoints;
  // One row of kDescriptorBytes a keypoint, CV_8U.
  cv::Mat descriptors;

  static constexpr int kDescriptorBytes = 32;
  bool Empty() const { return keypoints.empty(); }
};

class FeatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The number of bits that differ between two descriptors of Features::kDescriptorBytes; with the
// processor's population count instruction where it has one.
int DescriptorDistance(const std::uint8_t* a, const std::uint8_t* b);

// The distances of one descriptor to `count` others, each given by its address, into `distances`.
void DescriptorDistances(const std::uint8_t* a, const std::uint8_t* const* others, int count, int* distances);

// The nearest descriptor of a set to one descriptor, and the distance of the second nearest.
struct NearestTwo {
  int index = -1;  // none when the set is empty
  int distance = 0;
  int secondDistance = 0;  // as large as a distance can be when the set has one descriptor
};

// For every row of `query`, its nearest two rows of `train` (both CV_8U, kDescriptorBytes a row) by
// brute force.
std::vector<NearestTwo> MatchNearestTwo(const cv::Mat& query, const cv::Mat& train);

// Features of a camera frame (grey, CV_8U): at most `maxFeatures`, spread over a grid of cells so a
// textured corner cannot take them all.
Features ExtractFrameFeatures(const cv::Mat& grey, int maxFeatures = 1000);

// Features of a target picture (grey, CV_8U, any size): found on a working copy at two scales, so the
// picture is matched both large and small in the view, and returned in the picture's own pixels.
Features ExtractPictureFeatures(const cv::Mat& grey);

// The features as bytes and back, for target data files. Decoding throws FeatureError on bad bytes.
std::vector<std::uint8_t> EncodeFeatures(const Features& features);
Features DecodeFeatures(std::span<const std::uint8_t> bytes);

// An RGB888 buffer (rows top to bottom) as a grey image of its own.
cv::Mat GreyFromRgb(const std::uint8_t* rgb, int width, int height);

// Sets up the library's parallel work (its backend and threads) once a process, so no frame pays for the
// first picture large enough to be split. Safe from any thread; later calls do nothing.
void PrepareParallelWork();

}  // namespace vision
