#include "platform/vision/detector.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <unordered_map>

#include "platform/vision/alignment.h"

namespace vision {

namespace {
constexpr double kRansacPixels = 5.0;
constexpr double kMinSide = 10;
constexpr double kMinAngle = 20;
constexpr double kMaxConditioning = 12;
constexpr double kMinInlierShare = 0.2;
constexpr double kMaxSharedArea = 0.3;
constexpr int kVoteRansacIterations = 200;

double SharedArea(const Quad& a, const Quad& b) {
  std::vector<cv::Point2f> pa(a.begin(), a.end());
  std::vector<cv::Point2f> pb(b.begin(), b.end());
  std::vector<cv::Point2f> common;
  return cv::intersectConvexConvex(pa, pb, common, true);
}
// A match closer than this (of 256 bits) near the predicted place counts.
constexpr int kGuidedDistance = 80;
constexpr float kGuidedRadius = 12;
// Two pyramid levels either way.
constexpr double kGuidedSizeRatio = 1.5;

std::optional<cv::Matx33d> GuidedHomography(const Picture& picture, const Features& frame,
                                            const cv::Matx33d& h) {
  std::vector<cv::Point2f> pictureAt;
  pictureAt.reserve(picture.features.keypoints.size());
  for (const cv::KeyPoint& k : picture.features.keypoints) pictureAt.push_back(k.pt);
  std::vector<cv::Point2f> predicted;
  cv::perspectiveTransform(pictureAt, predicted, cv::Mat(h));
  // A picture keypoint is looked for only among frame keypoints of about the size it has there: in a
  // small view, keypoints of other scales crowd the search radius and pull the homography off.
  const double scale = std::sqrt(std::abs(QuadArea(ProjectCorners(h, picture.size))) / picture.size.area());
  // Frame keypoints bucketed by position, so each prediction looks at a few only.
  const float cell = 2 * kGuidedRadius;
  std::unordered_map<long, std::vector<int>> buckets;
  const auto key = [&](float x, float y) {
    return static_cast<long>(std::floor(x / cell)) * 100003L + static_cast<long>(std::floor(y / cell));
  };
  for (std::size_t i = 0; i < frame.keypoints.size(); ++i)
    buckets[key(frame.keypoints[i].pt.x, frame.keypoints[i].pt.y)].push_back(static_cast<int>(i));
  std::vector<cv::Point2f> from;
  std::vector<cv::Point2f> to;
  for (std::size_t p = 0; p < predicted.size(); ++p) {
    const cv::Point2f at = predicted[p];
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) continue;
    int best = -1;
    int bestDistance = kGuidedDistance + 1;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        auto it = buckets.find(key(at.x + dx * cell, at.y + dy * cell));
        if (it == buckets.end()) continue;
        for (int f : it->second) {
          const cv::KeyPoint& k = frame.keypoints[static_cast<std::size_t>(f)];
          if (cv::norm(k.pt - at) > kGuidedRadius) continue;
          const double sizeRatio = k.size / (picture.features.keypoints[p].size * scale);
          if (sizeRatio > kGuidedSizeRatio || sizeRatio * kGuidedSizeRatio < 1) continue;
          const int distance =
              DescriptorDistance(picture.features.descriptors.ptr<std::uint8_t>(static_cast<int>(p)),
                                 frame.descriptors.ptr<std::uint8_t>(f));
          if (distance < bestDistance) {
            bestDistance = distance;
            best = f;
          }
        }
      }
    }
    if (best < 0) continue;
    from.push_back(pictureAt[p]);
    to.push_back(frame.keypoints[static_cast<std::size_t>(best)].pt);
  }
  if (from.size() < 8) return std::nullopt;
  std::vector<unsigned char> inlier;
  if (SpansFewPixels(ProjectCorners(h, picture.size))) {
    const std::optional<cv::Matx33d> affine = FitAffineMap(from, to, 2.0, &inlier);
    if (!affine || std::count(inlier.begin(), inlier.end(), 1) < 8) return std::nullopt;
    return affine;
  }
  cv::Mat found = cv::findHomography(from, to, cv::RANSAC, 3.0, inlier, 1000, 0.995);
  if (found.empty() || std::count(inlier.begin(), inlier.end(), 1) < 8) return std::nullopt;
  return cv::Matx33d(found);
}

}  // namespace

std::optional<Detector::RoughFit> Detector::FitVotes(const Candidate& candidate, const Picture& picture,
                                                     const Features& features) const {
  // The matches the votes made are few and most are right for a picture in view: if they agree on no
  // homography, the candidate is not worth matching in full. Votes for a picture that is not there
  // scatter, so this rejects it at a small part of a full check's cost.
  std::vector<cv::Point2f> from;
  std::vector<cv::Point2f> to;
  for (const auto& [frameRow, pictureRow] : candidate.matches) {
    if (frameRow < 0 || static_cast<std::size_t>(frameRow) >= features.keypoints.size() || pictureRow < 0 ||
        static_cast<std::size_t>(pictureRow) >= picture.features.keypoints.size())
      continue;
    from.push_back(picture.features.keypoints[static_cast<std::size_t>(pictureRow)].pt);
    to.push_back(features.keypoints[static_cast<std::size_t>(frameRow)].pt);
  }
  if (static_cast<int>(from.size()) < options_.minVoteInliers) return std::nullopt;
  std::vector<unsigned char> inlier;
  const cv::Mat found =
      cv::findHomography(from, to, cv::RANSAC, kRansacPixels, inlier, kVoteRansacIterations, 0.995);
  if (found.empty()) return std::nullopt;
  RoughFit fit{cv::Matx33d(found), static_cast<int>(std::count(inlier.begin(), inlier.end(), 1))};
  if (fit.inliers < options_.minVoteInliers ||
      !IsSaneQuad(ProjectCorners(fit.homography, picture.size), kMinSide, kMinAngle / 2))
    return std::nullopt;
  return fit;
}

std::optional<Detection> Detector::Verify(int id, const Picture& picture, const cv::Mat& frame,
                                          const Features& features) const {
  if (features.descriptors.rows < options_.minInliers || picture.features.descriptors.rows < 2)
    return std::nullopt;
  const std::vector<NearestTwo> nearest = MatchNearestTwo(features.descriptors, picture.features.descriptors);
  std::vector<cv::Point2f> from;
  std::vector<cv::Point2f> to;
  for (std::size_t q = 0; q < nearest.size(); ++q) {
    const NearestTwo& m = nearest[q];
    if (m.index < 0 || m.distance > options_.ratio * m.secondDistance) continue;
    from.push_back(picture.features.keypoints[static_cast<std::size_t>(m.index)].pt);
    to.push_back(features.keypoints[q].pt);
  }
  if (static_cast<int>(from.size()) < options_.minInliers) return std::nullopt;
  std::vector<unsigned char> inlier;
  const cv::Mat found = cv::findHomography(from, to, cv::RANSAC, kRansacPixels, inlier, 2000, 0.995);
  if (found.empty()) return std::nullopt;
  const int inliers = static_cast<int>(std::count(inlier.begin(), inlier.end(), 1));
  if (inliers < options_.minInliers || inliers < kMinInlierShare * static_cast<double>(from.size()))
    return std::nullopt;
  return Refine(id, picture, frame, features, {cv::Matx33d(found), inliers});
}

std::optional<Detection> Detector::Refine(int id, const Picture& picture, const cv::Mat& frame,
                                          const Features& features, const RoughFit& rough) const {
  Detection d;
  d.id = id;
  d.inliers = rough.inliers;
  d.homography = rough.homography;
  const auto saneAt = [&](const cv::Matx33d& h) {
    const Quad q = ProjectCorners(h, picture.size);
    const double area = QuadArea(q);
    return IsSaneQuad(q, kMinSide, kMinAngle) && area <= 16.0 * frame.cols * frame.rows &&
           LocalConditioning(h, cv::Point2d(picture.size.width * 0.5, picture.size.height * 0.5)) <=
               kMaxConditioning;
  };
  // Guided matching: with the homography known roughly, every picture keypoint is looked for only near
  // where it lands, which finds many more matches than the ratio test and pins the homography down.
  if (!IsSaneQuad(ProjectCorners(d.homography, picture.size), kMinSide, kMinAngle / 2)) return std::nullopt;
  if (std::optional<cv::Matx33d> guided = GuidedHomography(picture, features, d.homography))
    d.homography = *guided;
  if (!saneAt(d.homography)) return std::nullopt;
  if (std::optional<Alignment> aligned = AlignPicture(picture, frame, d.homography, 1);
      aligned && saneAt(aligned->homography)) {
    d.homography = aligned->homography;
    d.framePoints = std::move(aligned->framePoints);
    d.picturePoints = std::move(aligned->picturePoints);
  }
  d.appearance = AppearanceScore(picture, frame, d.homography);
  if (d.appearance < options_.minAppearance) return std::nullopt;
  d.corners = ProjectCorners(d.homography, picture.size);
  return d;
}

std::vector<Detection> Detector::Detect(const PictureDatabase& database, const cv::Mat& frame,
                                        const Features& features, int limit,
                                        const std::set<int>& skip) const {
  std::vector<Detection> found;
  if (limit <= 0) return found;
  for (const Candidate& c :
       database.Candidates(features.descriptors, options_.candidates, options_.minVotes, skip)) {
    const Picture* picture = database.Find(c.id);
    if (!picture) continue;
    const std::optional<RoughFit> votes = FitVotes(c, *picture, features);
    if (!votes) continue;
    // Enough votes that agree make a start as good as a full match's: the full match is only the fallback.
    std::optional<Detection> d;
    if (votes->inliers >= options_.minInliers) d = Refine(c.id, *picture, frame, features, *votes);
    if (!d) d = Verify(c.id, *picture, frame, features);
    if (!d) continue;
    // Two pictures on one spot (similar pictures, or one containing the other): the one the frame looks
    // more like stays.
    bool overlaps = false;
    for (Detection& other : found) {
      if (SharedArea(d->corners, other.corners) >
          kMaxSharedArea * std::min(QuadArea(d->corners), QuadArea(other.corners))) {
        overlaps = true;
        if (d->appearance > other.appearance) other = *d;
        break;
      }
    }
    if (!overlaps) found.push_back(std::move(*d));
    if (static_cast<int>(found.size()) >= limit) break;
  }
  return found;
}

}  // namespace vision
