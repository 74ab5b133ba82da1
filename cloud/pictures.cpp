/*
 * Converts picture bytes to grey pixels and derives from them what a target record stores.
 * NewTarget runs PrepareTarget, which decodes, extracts features and rates the picture;
 * FeaturePicture goes the other way and draws a record's stored features over its picture. Image
 * and feature errors from the platform are rethrown as PictureRefused, so callers have one type to
 * catch.
 */
#include "cloud/pictures.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/assets/image_codec.h"
#include "platform/vision/detector.h"
#include "platform/vision/features.h"
#include "platform/vision/picture_rating.h"

namespace cloud {

cv::Mat DecodeGrey(std::span<const std::uint8_t> bytes, std::size_t budgetPixels) {
  if (!assets::LooksLikePng(bytes) && !assets::LooksLikeJpeg(bytes))
    throw PictureRefused("the picture is neither a PNG nor a JPEG");
  assets::Image image;
  try {
    assets::PixelBudget budget(budgetPixels);
    image = assets::DecodeImage(bytes, &budget);
  } catch (const assets::ImageError& e) {
    throw PictureRefused(e.what());
  }
  // Decoded pictures keep their rows bottom-up, as the engine does; recognition wants them top-down.
  const int channels = assets::BytesPerPixel(image.format);
  // This matrix only wraps the pixels of `image` without copying them, so `image` must live until
  // cvtColor has written the grey values to a buffer of their own.
  const cv::Mat colour(image.height, image.width, channels == 3 ? CV_8UC3 : CV_8UC4, image.pixels.data());
  cv::Mat grey;
  cv::cvtColor(colour, grey, channels == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
  cv::flip(grey, grey, 0);
  return grey;
}

PreparedTarget PrepareTarget(std::span<const std::uint8_t> bytes) {
  const cv::Mat grey = DecodeGrey(bytes);
  vision::Features features;
  try {
    features = vision::ExtractPictureFeatures(grey);
  } catch (const vision::FeatureError& e) {
    throw PictureRefused(e.what());
  }
  // The bar is tied to the detector's own minimum of inliers, so changing that option also changes
  // which pictures are accepted here.
  const int least = vision::DetectorOptions{}.minInliers * 4;
  if (static_cast<int>(features.keypoints.size()) < least) {
    throw PictureRefused("the picture has " + std::to_string(features.keypoints.size()) +
                         " features; it needs at least " + std::to_string(least) + " to be recognised");
  }
  PreparedTarget prepared;
  prepared.width = grey.cols;
  prepared.height = grey.rows;
  prepared.features = vision::EncodeFeatures(features);
  const vision::PictureRating rating = vision::RatePicture(grey);
  prepared.rating = rating.score;
  prepared.reasons = nlohmann::json(rating.reasons).dump();
  return prepared;
}

Bytes FeaturePicture(const TargetRecord& target) {
  const cv::Mat grey = DecodeGrey(target.picture);
  vision::Features features;
  try {
    // The stored features are decoded, not computed afresh, so the drawing shows what the record
    // really holds.
    features = vision::DecodeFeatures(target.features);
  } catch (const vision::FeatureError& e) {
    throw PictureRefused(e.what());
  }
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2RGB);
  // Dimmed, so the features stand out.
  colour = colour * 0.6;
  for (const cv::KeyPoint& point : features.keypoints) {
    // The matrix is in RGB order here, not OpenCV's usual BGR, so the colour reads as red 255,
    // green 210, blue 0.
    cv::circle(colour, point.pt, 3, cv::Scalar(255, 210, 0), 1, cv::LINE_AA);
  }
  assets::Image image(colour.cols, colour.rows, assets::TextureFormat::RGB24);
  // With 480 rows, row 0 of the matrix goes to row 479 of the image and row 479 to row 0.
  for (int y = 0; y < colour.rows; ++y) {
    // The engine's rows are bottom-up.
    std::memcpy(image.PixelAt(0, colour.rows - 1 - y), colour.ptr<std::uint8_t>(y), image.RowBytes());
  }
  return assets::EncodePng(image);
}

TargetRecord NewTarget(const std::string& name, double width, const std::string& meta, const Bytes& picture,
                       std::int64_t created) {
  // This comes first, so a refused picture throws before an ID is made.
  PreparedTarget prepared = PrepareTarget(picture);
  TargetRecord record;
  // The values are matched to the summary's fields by position, so their order matters.
  record.summary = {
      NewId(),         name, width, meta, prepared.width, prepared.height, created, prepared.rating,
      prepared.reasons};
  record.picture = picture;
  record.features = std::move(prepared.features);
  return record;
}

}  // namespace cloud
