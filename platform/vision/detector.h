#pragma once
// Finds pictures of a database in one camera frame: candidates by the database's votes, then for each
// a ratio-tested match, a robust homography, checks that refuse a wrong or degenerate match, and an
// alignment to the frame's pixels.

#include <opencv2/core.hpp>
#include <optional>
#include <set>
#include <vector>

#include "platform/vision/features.h"
#include "platform/vision/geometry.h"
#include "platform/vision/picture_database.h"

namespace vision {

struct Detection {
  int id = 0;
  // Picture pixels to frame pixels.
  cv::Matx33d homography;
  Quad corners;
  // Matches that agreed with the homography, and the points the alignment followed.
  int inliers = 0;
  // The share of the picture's textured blocks in view that look like the frame.
  double appearance = 0;
  std::vector<cv::Point2f> framePoints;
  std::vector<cv::Point2f> picturePoints;
};

struct DetectorOptions {
  // Pictures checked geometrically per frame, best voted first.
  int candidates = 4;
  int minVotes = 8;
  int minInliers = 8;
  // Of a candidate's votes, those that must agree on a homography before it is matched in full.
  int minVoteInliers = 6;
  double ratio = 0.8;
  // The share of the picture's textured blocks in view that must look like the frame.
  double minAppearance = 0.5;
};

class Detector {
 public:
  explicit Detector(DetectorOptions options = {}) : options_(options) {}

  // Pictures of `database` (none of `skip`) found in `frame` (grey) with its `features`, at most `limit`.
  std::vector<Detection> Detect(const PictureDatabase& database, const cv::Mat& frame,
                                const Features& features, int limit, const std::set<int>& skip = {}) const;
  // Checks one picture against the frame: on its own (for every picture of a database) this is the
  // baseline of matching by brute force.
  std::optional<Detection> Verify(int id, const Picture& picture, const cv::Mat& frame,
                                  const Features& features) const;

  const DetectorOptions& Options() const { return options_; }

 private:
  // A homography and the matches that agreed with it.
  struct RoughFit {
    cv::Matx33d homography;
    int inliers = 0;
  };
  std::optional<RoughFit> FitVotes(const Candidate& candidate, const Picture& picture,
                                   const Features& features) const;
  // From a rough fit: guided matching, alignment to the frame's pixels and the checks that refuse it.
  std::optional<Detection> Refine(int id, const Picture& picture, const cv::Mat& frame,
                                  const Features& features, const RoughFit& rough) const;

  DetectorOptions options_;
};

}  // namespace vision
