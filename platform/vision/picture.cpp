/*
 * Turns grey pixels into a shared, read-only picture: features come from the full-size pixels,
 * while the points to follow are found on a shrunken copy and mapped back to full-size pixels.
 */
#include "platform/vision/picture.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "platform/vision/geometry.h"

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
  // Capped at 1, so a small picture is never enlarged; 1280x640 gives 0.25 and a 320x160 copy.
  const double toWorking = std::min(1.0, static_cast<double>(kWorkingSide) / std::max(grey.cols, grey.rows));
  // A very thin picture could otherwise round to 0 pixels on its short side.
  const cv::Size workingSize(std::max(1, cvRound(grey.cols * toWorking)),
                             std::max(1, cvRound(grey.rows * toWorking)));
  cv::resize(grey, picture->working, workingSize, 0, 0, cv::INTER_AREA);
  picture->workingToPicture = ResizedToOriginal(grey.size(), workingSize);
  std::vector<cv::Point2f> corners;
  const int side = std::max(picture->working.cols, picture->working.rows);
  cv::goodFeaturesToTrack(picture->working, corners, kTrackPoints, 0.01, side / 30.0, cv::noArray(), 5);
  // A flat picture has no corners; trackPoints then stays empty.
  if (!corners.empty())
    cv::perspectiveTransform(corners, picture->trackPoints, cv::Mat(picture->workingToPicture));
  return picture;
}

}  // namespace vision
