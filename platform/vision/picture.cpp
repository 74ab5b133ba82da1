#include "platform/vision/picture.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace vision {

namespace {
constexpr int kWorkingSide = 320;
constexpr int kTrackPoints = 160;
}  // namespace

std::shared_ptr<const Picture> MakePicture(const cv::Mat& grey, std::optional<Features> stored) {
  if (grey.empty()) throw FeatureError("vision picture: the picture is empty");
  if (grey.type() != CV_8UC1) throw FeatureError("vision picture: the picture is not 8-bit grey");
  auto picture = std::make_shared<Picture>();
  picture->size = grey.size();
  picture->features = stored ? std::move(*stored) : ExtractPictureFeatures(grey);
  picture->toWorking = std::min(1.0, static_cast<double>(kWorkingSide) / std::max(grey.cols, grey.rows));
  cv::resize(grey, picture->working, cv::Size(), picture->toWorking, picture->toWorking, cv::INTER_AREA);
  std::vector<cv::Point2f> corners;
  const int side = std::max(picture->working.cols, picture->working.rows);
  cv::goodFeaturesToTrack(picture->working, corners, kTrackPoints, 0.01, side / 30.0, cv::noArray(), 5);
  for (cv::Point2f& c : corners) c *= static_cast<float>(1.0 / picture->toWorking);
  picture->trackPoints = std::move(corners);
  return picture;
}

}  // namespace vision
