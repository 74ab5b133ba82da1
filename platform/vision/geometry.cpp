/*
 * Builds and judges the plane mappings that relate a picture's pixels to an image's pixels. A
 * mapping, affine or perspective, is a 3x3 matrix, so the same code can project the picture's
 * corners through either kind. The resulting quad can then be tested for shape and size, or
 * compared with another quad. The functions keep no state, and they rely on one corner order and
 * on pixel centres at whole numbers.
 */
#include "platform/vision/geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>

namespace vision {

Intrinsics Intrinsics::FromFieldOfView(cv::Size image, double verticalDegrees) {
  // Dividing by 360 rather than 180 halves the angle while turning it into radians: 480 rows at 90
  // degrees give 240 / tan(45°) = 240.
  const double focal = image.height * 0.5 / std::tan(verticalDegrees * CV_PI / 360.0);
  return {focal, focal, image.width * 0.5, image.height * 0.5};
}

cv::Matx33d ResizedToOriginal(cv::Size from, cv::Size to) {
  const double sx = static_cast<double>(from.width) / std::max(1, to.width);
  const double sy = static_cast<double>(from.height) / std::max(1, to.height);
  // The offset keeps centres aligned: at half size sx is 2, so pixel 0 maps to 0.5, midway between
  // original pixels 0 and 1.
  return cv::Matx33d(sx, 0, 0.5 * sx - 0.5, 0, sy, 0.5 * sy - 0.5, 0, 0, 1);
}

Quad ProjectCorners(const cv::Matx33d& h, cv::Size size) {
  // Pixel centres sit at whole numbers, so the picture's outer edges are half a pixel beyond them.
  const double w = size.width - 0.5;
  const double ht = size.height - 0.5;
  const cv::Point2d corners[4] = {{-0.5, -0.5}, {w, -0.5}, {w, ht}, {-0.5, ht}};
  Quad quad;
  for (int i = 0; i < 4; ++i) {
    const cv::Vec3d p = h * cv::Vec3d(corners[i].x, corners[i].y, 1);
    // A corner on the horizon would divide by zero; the floor sends it very far out instead.
    const double z = std::abs(p[2]) < 1e-12 ? 1e-12 : p[2];
    quad[i] = cv::Point2f(static_cast<float>(p[0] / z), static_cast<float>(p[1] / z));
  }
  return quad;
}

double QuadArea(const Quad& q) {
  double twice = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2f& a = q[i];
    const cv::Point2f& b = q[(i + 1) % 4];
    // Shoelace sum: twice the area, signed by winding.
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return twice * 0.5;
}

bool IsSaneQuad(const Quad& q, double minSide, double minAngleDegrees) {
  // Image rows run downward, so a picture seen from its front winds with a positive signed area.
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(q[i].x) || !std::isfinite(q[i].y)) return false;
  }
  const double cosLimit = std::cos(minAngleDegrees * CV_PI / 180.0);
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d prev = q[(i + 3) % 4];
    const cv::Point2d at = q[i];
    const cv::Point2d next = q[(i + 1) % 4];
    const cv::Point2d a = prev - at;
    const cv::Point2d b = next - at;
    const double la = std::hypot(a.x, a.y);
    const double lb = std::hypot(b.x, b.y);
    if (lb < minSide || la < minSide) return false;
    const double cross = b.x * a.y - b.y * a.x;
    // Zero means a straight corner, negative a reflex or mirrored one. Four turns of one sign,
    // each under 180 degrees, can only add up to one full round, so the quad is also free of
    // crossings.
    if (cross <= 0) return false;
    // Cosine falls as the angle grows, so a larger value means a sharper corner.
    if ((a.x * b.x + a.y * b.y) / (la * lb) > cosLimit) return false;
  }
  return QuadArea(q) > 0;
}

double LocalConditioning(const cv::Matx33d& h, cv::Point2d at) {
  const double z = h(2, 0) * at.x + h(2, 1) * at.y + h(2, 2);
  if (std::abs(z) < 1e-12) return 1e12;
  const double u = (h(0, 0) * at.x + h(0, 1) * at.y + h(0, 2)) / z;
  const double v = (h(1, 0) * at.x + h(1, 1) * at.y + h(1, 2)) / z;
  // Quotient rule: the derivatives of u and v at this point, reusing their projected values.
  const cv::Matx22d jacobian((h(0, 0) - u * h(2, 0)) / z, (h(0, 1) - u * h(2, 1)) / z,
                             (h(1, 0) - v * h(2, 0)) / z, (h(1, 1) - v * h(2, 1)) / z);
  cv::Vec2d singular;
  cv::SVD::compute(jacobian, singular, cv::SVD::NO_UV);
  // Singular values come largest first, so a vanishing second one means the picture collapses to a
  // line here.
  if (singular[1] < 1e-12) return 1e12;
  return singular[0] / singular[1];
}

double MaxCornerDistance(const Quad& a, const Quad& b) {
  double worst = 0;
  for (int i = 0; i < 4; ++i) worst = std::max(worst, static_cast<double>(cv::norm(a[i] - b[i])));
  return worst;
}

bool SpansFewPixels(const Quad& quad) {
  float minX = quad[0].x, maxX = quad[0].x, minY = quad[0].y, maxY = quad[0].y;
  for (const cv::Point2f& c : quad) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  return std::max(maxX - minX, maxY - minY) < kAffineBelowSpan;
}

std::optional<cv::Matx33d> FitAffineMap(const std::vector<cv::Point2f>& picture,
                                        const std::vector<cv::Point2f>& image, double ransacPixels,
                                        std::vector<unsigned char>* inliers) {
  // Six unknowns need three point pairs, each giving two equations.
  if (picture.size() < 3 || picture.size() != image.size()) return std::nullopt;
  std::vector<unsigned char> mask;
  // Least squares is a robust fit that every point passes, refined over all of them.
  const cv::Mat a = cv::estimateAffine2D(picture, image, mask, cv::RANSAC,
                                         ransacPixels > 0 ? ransacPixels : 1e9, 2000, 0.995);
  if (a.empty()) return std::nullopt;
  // On failure the caller's mask is left untouched.
  if (inliers) *inliers = std::move(mask);
  const cv::Matx23d m(a);
  return cv::Matx33d(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1);
}

}  // namespace vision
