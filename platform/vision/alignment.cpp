/*
 * Corrects a homography from picture to frame pixels and scores how well the frame shows the
 * picture there. Both start by warping the picture into its place in the frame. AlignOnce then
 * matches exposure, follows the picture's track points into the frame by optical flow and fits a
 * new homography to those that agree; AlignPicture repeats this from each result. AppearanceScore
 * compares the warped picture with the frame block by block.
 */
#include "platform/vision/alignment.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/vision/geometry.h"

namespace vision {

namespace {
constexpr int kMinAlignedPoints = 10;
constexpr int kMargin = 12;
// A correction larger than this (pixels) means the flow locked onto something else.
constexpr double kMaxCorrection = 20;
constexpr double kMinBlockContrast = 6;
constexpr double kBlockCorrelation = 0.5;
// The working picture is filtered down before warping when the frame shows it smaller than this.
constexpr double kPrefilterBelow = 0.7;

cv::Matx33d Shift(double x, double y) {
  return cv::Matx33d(1, 0, x, 0, 1, y, 0, 0, 1);
}

// The picture warped by a homography into the bounding box of its quad in the frame, with the quad's mask.
struct WarpedPicture {
  cv::Rect roi;
  cv::Matx33d pictureToRoi;  // picture pixels to ROI pixels
  cv::Mat pixels;
  cv::Mat mask;
};

std::optional<WarpedPicture> WarpIntoFrame(const Picture& picture, cv::Size frame, const cv::Matx33d& h) {
  const Quad quad = ProjectCorners(h, picture.size);
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (const cv::Point2f& c : quad) {
    // A corner can project to infinity, and such a value has no valid conversion to an integer.
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return std::nullopt;
    minX = std::min(minX, c.x);
    minY = std::min(minY, c.y);
    maxX = std::max(maxX, c.x);
    maxY = std::max(maxY, c.y);
  }
  const cv::Rect bounds(0, 0, frame.width, frame.height);
  // Clamping just outside the frame keeps the integer conversions below in range and loses nothing
  // visible, as the box is cut to the frame anyway.
  minX = std::clamp(minX, -1.0f, static_cast<float>(frame.width + 1));
  minY = std::clamp(minY, -1.0f, static_cast<float>(frame.height + 1));
  maxX = std::clamp(maxX, -1.0f, static_cast<float>(frame.width + 1));
  maxY = std::clamp(maxY, -1.0f, static_cast<float>(frame.height + 1));
  WarpedPicture w;
  w.roi = cv::Rect(cv::Point(static_cast<int>(std::floor(minX)) - kMargin,
                             static_cast<int>(std::floor(minY)) - kMargin),
                   cv::Point(static_cast<int>(std::ceil(maxX)) + kMargin,
                             static_cast<int>(std::ceil(maxY)) + kMargin)) &
          bounds;
  // This also refuses a quad wholly outside the frame. To the right of a 640-wide frame both sides
  // clamp to 641, the margin reaches back to 629, and 11 columns remain.
  if (w.roi.width < 16 || w.roi.height < 16) return std::nullopt;
  // Much smaller in the frame than the working copy, the picture is filtered down first, as a lens and
  // sensor would: warping alone would alias it into something the frame does not show.
  const double scale = std::sqrt(std::abs(QuadArea(quad)) / picture.working.size().area());
  cv::Mat source = picture.working;
  cv::Matx33d sourceToWorking = cv::Matx33d::eye();
  // The scale is a ratio of lengths, hence the square root of the areas' ratio. A 400 by 300
  // working copy covering 30000 frame pixels gives sqrt(0.25) = 0.5 and is shrunk to 200 by 150.
  if (scale < kPrefilterBelow) {
    cv::resize(picture.working, source,
               cv::Size(std::max(4, cvRound(picture.working.cols * scale)),
                        std::max(4, cvRound(picture.working.rows * scale))),
               0, 0, cv::INTER_AREA);
    sourceToWorking = ResizedToOriginal(picture.working.size(), source.size());
  }
  // With the box at (100, 80), frame point (130, 90) becomes (30, 10).
  w.pictureToRoi = Shift(-w.roi.x, -w.roi.y) * h;
  // The product reads from the right: shrunk copy to working copy, to picture, to box.
  cv::warpPerspective(source, w.pixels, cv::Mat(w.pictureToRoi * picture.workingToPicture * sourceToWorking),
                      w.roi.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
  w.mask = cv::Mat(w.roi.size(), CV_8U, cv::Scalar(0));
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& c : quad) polygon.emplace_back(cvRound(c.x - w.roi.x), cvRound(c.y - w.roi.y));
  cv::fillConvexPoly(w.mask, polygon, cv::Scalar(255));
  // Pixels at the quad's edge mix picture and background; they are left out.
  cv::erode(w.mask, w.mask, cv::Mat(), cv::Point(-1, -1), 2);
  return w;
}

std::optional<Alignment> AlignOnce(const Picture& picture, const cv::Mat& frame, const cv::Matx33d& h) {
  const Quad quad = ProjectCorners(h, picture.size);
  std::optional<WarpedPicture> w = WarpIntoFrame(picture, frame.size(), h);
  if (!w) return std::nullopt;
  const cv::Rect roi = w->roi;
  cv::Mat& warped = w->pixels;
  const cv::Mat& mask = w->mask;
  const cv::Mat region = frame(roi);
  // The flow compares brightness, so the warped picture takes the frame's exposure and contrast first.
  cv::Scalar frameMean, frameStd, warpedMean, warpedStd;
  cv::meanStdDev(region, frameMean, frameStd, mask);
  cv::meanStdDev(warped, warpedMean, warpedStd, mask);
  // Almost flat pixels give the flow nothing to hold on to, and a tiny deviation would blow up the
  // gain.
  if (warpedStd[0] < 1 || frameStd[0] < 1) return std::nullopt;
  const double gain = frameStd[0] / warpedStd[0];
  // Example: frame mean 100 and deviation 20, warped mean 120 and deviation 40 give gain 0.5 and
  // offset 40, so a warped 160 becomes 120, one deviation above the mean in both.
  warped.convertTo(warped, CV_8U, gain, frameMean[0] - gain * warpedMean[0]);

  std::vector<cv::Point2f> pictureIn;
  std::vector<cv::Point2f> start;
  const cv::Matx33d& pictureToRoi = w->pictureToRoi;
  for (const cv::Point2f& p : picture.trackPoints) {
    const cv::Vec3d q = pictureToRoi * cv::Vec3d(p.x, p.y, 1);
    // Points at or beyond the homography's horizon have no valid place in the frame.
    if (q[2] <= 1e-9) continue;
    const cv::Point2f at(static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2]));
    if (at.x < 4 || at.y < 4 || at.x >= roi.width - 4 || at.y >= roi.height - 4) continue;
    // Both lists grow together, so one index names the same point here and in the flow's results.
    pictureIn.push_back(p);
    start.push_back(at);
  }
  if (static_cast<int>(start.size()) < kMinAlignedPoints) return std::nullopt;
  std::vector<cv::Point2f> moved;
  std::vector<unsigned char> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(warped, region, start, moved, status, error, cv::Size(15, 15), 2,
                           cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01));
  std::vector<cv::Point2f> pictureKept;
  std::vector<cv::Point2f> frameKept;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (!status[i] || cv::norm(moved[i] - start[i]) > kMaxCorrection) continue;
    pictureKept.push_back(pictureIn[i]);
    // The flow works in box pixels; adding the box's corner returns to frame pixels.
    frameKept.push_back(moved[i] + cv::Point2f(static_cast<float>(roi.x), static_cast<float>(roi.y)));
  }
  if (static_cast<int>(frameKept.size()) < kMinAlignedPoints) return std::nullopt;
  std::vector<unsigned char> inlier;
  const bool affine = SpansFewPixels(quad);
  cv::Mat found;
  if (affine) {
    // This first fit serves to sort out the points within 1.5 pixels; its matrix is replaced by
    // the fit over those points below.
    const std::optional<cv::Matx33d> a = FitAffineMap(pictureKept, frameKept, 1.5, &inlier);
    if (!a) return std::nullopt;
  } else {
    found = cv::findHomography(pictureKept, frameKept, cv::RANSAC, 1.5, inlier, 500, 0.995);
    if (found.empty()) return std::nullopt;
  }
  Alignment out;
  for (std::size_t i = 0; i < inlier.size(); ++i) {
    if (!inlier[i]) continue;
    out.picturePoints.push_back(pictureKept[i]);
    out.framePoints.push_back(frameKept[i]);
  }
  if (static_cast<int>(out.framePoints.size()) < kMinAlignedPoints) return std::nullopt;
  // Least squares over every point that agreed.
  if (affine) {
    const std::optional<cv::Matx33d> a = FitAffineMap(out.picturePoints, out.framePoints, 0);
    if (!a) return std::nullopt;
    out.homography = *a;
  } else {
    found = cv::findHomography(out.picturePoints, out.framePoints, 0);
    if (found.empty()) return std::nullopt;
    out.homography = cv::Matx33d(found);
  }
  // Each point moved at most 20 pixels, but the corners are extrapolated from them. A corner more
  // than 40 pixels from its start means a bad fit.
  if (MaxCornerDistance(ProjectCorners(out.homography, picture.size), quad) > kMaxCorrection * 2)
    return std::nullopt;
  return out;
}

}  // namespace

std::optional<Alignment> AlignPicture(const Picture& picture, const cv::Mat& frame,
                                      const cv::Matx33d& homography, int passes) {
  std::optional<Alignment> best;
  cv::Matx33d h = homography;
  for (int i = 0; i < passes; ++i) {
    std::optional<Alignment> next = AlignOnce(picture, frame, h);
    // A failed later pass keeps the result of the one before; a failed first pass returns none.
    if (!next) break;
    h = next->homography;
    best = std::move(next);
  }
  return best;
}

double AppearanceScore(const Picture& picture, const cv::Mat& frame, const cv::Matx33d& homography) {
  // Compared at the frame's resolution, where a distant or steep picture is as blurred as the camera saw it.
  std::optional<WarpedPicture> w = WarpIntoFrame(picture, frame.size(), homography);
  if (!w) return 0;
  const cv::Mat region = frame(w->roi);
  // Aims at about 64 blocks over the visible picture: 25600 mask pixels give 400 per block, so a
  // side of 20. The limits keep blocks large enough to correlate and small enough to stay local.
  const int side = std::clamp(static_cast<int>(std::sqrt(cv::countNonZero(w->mask) / 64.0)), 6, 32);
  int textured = 0;
  int agreeing = 0;
  for (int y = 0; y + side <= w->roi.height; y += side) {
    for (int x = 0; x + side <= w->roi.width; x += side) {
      const cv::Rect block(x, y, side, side);
      if (cv::countNonZero(w->mask(block)) < block.area()) continue;
      cv::Scalar pm, ps, fm, fs;
      cv::meanStdDev(w->pixels(block), pm, ps);
      // Plain picture blocks say nothing either way and are left out of the share.
      if (ps[0] < kMinBlockContrast) continue;
      ++textured;
      cv::meanStdDev(region(block), fm, fs);
      // A flat frame where the picture has texture counts as textured but not agreeing, so it
      // lowers the score.
      if (fs[0] < 1) continue;
      cv::Mat a, b;
      // Both blocks are brought to mean 0 and deviation 1, so their dot product over the area is a
      // correlation from -1 to 1 that ignores exposure and contrast.
      w->pixels(block).convertTo(a, CV_32F, 1.0 / ps[0], -pm[0] / ps[0]);
      region(block).convertTo(b, CV_32F, 1.0 / fs[0], -fm[0] / fs[0]);
      if (a.dot(b) / block.area() > kBlockCorrelation) ++agreeing;
    }
  }
  return textured == 0 ? 0 : static_cast<double>(agreeing) / textured;
}

}  // namespace vision
