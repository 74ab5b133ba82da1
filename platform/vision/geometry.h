#pragma once
// Camera intrinsics, the quad a picture covers in a camera image, and the checks that tell a plausible
// quad from a degenerate one.

#include <array>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace vision {

// Pinhole intrinsics in camera image pixels; image rows run top to bottom.
struct Intrinsics {
  double fx = 500;
  double fy = 500;
  double cx = 320;
  double cy = 240;

  // A camera of the given vertical field of view, its principal point at the image centre.
  static Intrinsics FromFieldOfView(cv::Size image, double verticalDegrees);
};

// Picture corners in image pixels: the picture's top-left, top-right, bottom-right and bottom-left. Pixel
// centres are at whole numbers, as everywhere in this module, so a picture's corners are at -0.5 and
// size - 0.5 of its own pixels.
using Quad = std::array<cv::Point2f, 4>;

// Maps the pixels of an image resized from `from` to `to` back to the pixels of the original, pixel centre
// to pixel centre.
cv::Matx33d ResizedToOriginal(cv::Size from, cv::Size to);

// The corners of a picture of `size` pixels mapped by a picture-to-image homography.
Quad ProjectCorners(const cv::Matx33d& homography, cv::Size size);
double QuadArea(const Quad& quad);
// Convex, wound as the picture is (not mirrored), no side shorter than `minSide` pixels and no corner
// sharper than `minAngleDegrees`.
bool IsSaneQuad(const Quad& quad, double minSide, double minAngleDegrees);
// The ratio of the largest to the smallest singular value of the homography's local linear part at a
// picture point: 1 for a picture seen head-on, large when the mapping is close to degenerate there.
double LocalConditioning(const cv::Matx33d& homography, cv::Point2d at);
// A picture whose quad spans fewer pixels than this is mapped affinely: its matched points sit too close
// together to pin down a perspective, whose corners would swing by several pixels, while over so few
// pixels the view is as good as affine.
inline constexpr double kAffineBelowSpan = 100;
bool SpansFewPixels(const Quad& quad);
// The affine picture-to-image map of matched points, as a homography: robust within `ransacPixels`, or by
// least squares over all when that is 0. `inliers` (when given) marks the points that agree. None when it
// cannot be found.
std::optional<cv::Matx33d> FitAffineMap(const std::vector<cv::Point2f>& picture,
                                        const std::vector<cv::Point2f>& image, double ransacPixels,
                                        std::vector<unsigned char>* inliers = nullptr);
// The largest distance between matching corners.
double MaxCornerDistance(const Quad& a, const Quad& b);

}  // namespace vision
