#pragma once
// Camera frames made from real photographs: a picture seen through a known homography over a
// background, with the blur, noise and exposure a camera adds. Shared by the vision tests and benchmarks.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/image_codec.h"
#include "platform/vision/geometry.h"

namespace armod::testing {

inline cv::Mat LoadGrey(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const assets::Image image = assets::DecodeImage(bytes);
  const int channels = assets::BytesPerPixel(image.format);
  cv::Mat colour(image.height, image.width, channels == 3 ? CV_8UC3 : CV_8UC4,
                 const_cast<std::uint8_t*>(image.pixels.data()));
  cv::Mat grey;
  cv::cvtColor(colour, grey, channels == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
  // The engine keeps rows bottom-up; pictures are handled top-down.
  cv::flip(grey, grey, 0);
  return grey;
}

// Where a picture sits in front of a 640x480 camera of 60 degrees vertical view.
struct ViewPlacement {
  // The picture's width as a share of the frame's width when seen head-on.
  double widthShare = 0.5;
  double rollDegrees = 0;    // turned in its own plane
  double tiltDegrees = 0;    // turned about its horizontal axis
  double panDegrees = 0;     // turned about its vertical axis
  cv::Point2d offset{0, 0};  // of its centre from the view's centre, in pixels at its distance
};

inline const cv::Size kViewSize(640, 480);

inline vision::Intrinsics ViewIntrinsics() {
  return vision::Intrinsics::FromFieldOfView(kViewSize, 60);
}

// The picture-to-frame homography of a picture of `size` pixels placed as `p`.
inline cv::Matx33d ViewHomography(cv::Size size, const ViewPlacement& p) {
  const vision::Intrinsics k = ViewIntrinsics();
  const double width = 1.0;  // metres: any unit will do
  const double perPixel = width / size.width;
  const double distance = k.fx * width / (p.widthShare * kViewSize.width);
  const auto rad = [](double d) { return d * CV_PI / 180; };
  const double cr = std::cos(rad(p.rollDegrees)), sr = std::sin(rad(p.rollDegrees));
  const double ct = std::cos(rad(p.tiltDegrees)), st = std::sin(rad(p.tiltDegrees));
  const double cp = std::cos(rad(p.panDegrees)), sp = std::sin(rad(p.panDegrees));
  const cv::Matx33d roll(cr, -sr, 0, sr, cr, 0, 0, 0, 1);
  const cv::Matx33d tilt(1, 0, 0, 0, ct, -st, 0, st, ct);
  const cv::Matx33d pan(cp, 0, sp, 0, 1, 0, -sp, 0, cp);
  const cv::Matx33d r = pan * tilt * roll;
  const cv::Vec3d t(p.offset.x * distance / k.fx, p.offset.y * distance / k.fy, distance);
  // Picture pixels to metres on its plane, centred.
  const cv::Matx33d toPlane(perPixel, 0, -width / 2, 0, perPixel, -size.height * perPixel / 2, 0, 0, 1);
  const cv::Matx33d rt(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0), r(2, 1), t[2]);
  const cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  return camera * rt * toPlane;
}

struct CameraEffects {
  double blurSigma = 0;
  double noiseSigma = 0;
  double exposure = 1;  // a gain on every pixel
  double occluded = 0;  // share of the picture's width covered by a flat band from its right edge
  int jpegQuality = 0;  // 0: none
  unsigned seed = 1;
};

// The frame: `background` (resized to the view; flat grey when empty), the picture warped over it.
inline cv::Mat RenderView(const cv::Mat& picture, const cv::Matx33d& h, const cv::Mat& background,
                          const CameraEffects& fx = {}) {
  cv::Mat frame;
  if (background.empty()) {
    frame = cv::Mat(kViewSize, CV_8U, cv::Scalar(110));
  } else {
    cv::resize(background, frame, kViewSize, 0, 0, cv::INTER_AREA);
  }
  // Minified pictures are prefiltered, as a lens and sensor would, so they do not alias.
  const vision::Quad q = vision::ProjectCorners(h, picture.size());
  const double scale = std::sqrt(std::abs(vision::QuadArea(q)) / picture.size().area());
  cv::Mat source = picture;
  cv::Matx33d hs = h;
  if (scale < 0.7) {
    cv::resize(picture, source, cv::Size(), std::max(scale, 0.05), std::max(scale, 0.05), cv::INTER_AREA);
    hs = h * vision::ResizedToOriginal(picture.size(), source.size());
  }
  cv::Mat warped, mask;
  cv::warpPerspective(source, warped, cv::Mat(hs), kViewSize, cv::INTER_LINEAR);
  cv::warpPerspective(cv::Mat(source.size(), CV_8U, cv::Scalar(255)), mask, cv::Mat(hs), kViewSize,
                      cv::INTER_NEAREST);
  warped.copyTo(frame, mask);
  if (fx.occluded > 0) {
    std::vector<cv::Point2f> band = {
        {static_cast<float>(picture.cols * (1 - fx.occluded)), 0},
        {static_cast<float>(picture.cols), 0},
        {static_cast<float>(picture.cols), static_cast<float>(picture.rows)},
        {static_cast<float>(picture.cols * (1 - fx.occluded)), static_cast<float>(picture.rows)}};
    std::vector<cv::Point2f> projected;
    cv::perspectiveTransform(band, projected, cv::Mat(h));
    std::vector<cv::Point> polygon;
    for (const auto& p : projected) polygon.emplace_back(cvRound(p.x), cvRound(p.y));
    cv::fillConvexPoly(frame, polygon, cv::Scalar(60));
  }
  if (fx.blurSigma > 0) cv::GaussianBlur(frame, frame, cv::Size(), fx.blurSigma);
  if (fx.exposure != 1 || fx.noiseSigma > 0) {
    cv::Mat noisy;
    frame.convertTo(noisy, CV_32F, fx.exposure);
    if (fx.noiseSigma > 0) {
      cv::Mat noise(frame.size(), CV_32F);
      cv::RNG rng(fx.seed);
      rng.fill(noise, cv::RNG::NORMAL, 0, fx.noiseSigma);
      noisy += noise;
    }
    noisy.convertTo(frame, CV_8U);
  }
  if (fx.jpegQuality > 0) {
    assets::Image image(frame.cols, frame.rows, assets::TextureFormat::RGB24);
    for (int y = 0; y < frame.rows; ++y) {
      for (int x = 0; x < frame.cols; ++x) {
        std::uint8_t* p = image.PixelAt(x, y);
        p[0] = p[1] = p[2] = frame.at<std::uint8_t>(y, x);
      }
    }
    const assets::Image decoded = assets::DecodeImage(assets::EncodeJpeg(image, fx.jpegQuality));
    for (int y = 0; y < frame.rows; ++y) {
      for (int x = 0; x < frame.cols; ++x) frame.at<std::uint8_t>(y, x) = decoded.PixelAt(x, y)[0];
    }
  }
  return frame;
}

}  // namespace armod::testing
