#include "platform/vision/tracker.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/vision/alignment.h"

namespace vision {

namespace {
// 15 pixels a side follows as well as 21 here (same jitter and corner error in the benchmark) at half the
// cost.
const cv::Size kFlowWindow(15, 15);
constexpr int kFlowLevels = 3;
constexpr double kMinSide = 8;
constexpr double kMinAngle = 15;
// A point whose flow error (mean absolute difference per pixel) is above this is not followed.
constexpr float kMaxFlowError = 30;
}  // namespace

struct Tracker::Track {
  int id = 0;
  cv::Matx33d homography;
  std::vector<cv::Point2f> framePoints;
  std::vector<cv::Point2f> picturePoints;
  std::size_t anchoredPoints = 0;
  long sinceAnchor = 0;
  std::array<OneEuroFilter, 8> filters;
};

Tracker::Tracker(TrackerOptions options) : options_(options), detector_(options.detector) {}
Tracker::~Tracker() = default;

void Tracker::Drop(int id) {
  tracks_.erase(id);
  std::erase_if(current_, [&](const TrackedPicture& t) { return t.id == id; });
}

Quad Tracker::Smooth(Track& track, const Quad& raw, double seconds) const {
  if (!options_.smoothing) return raw;
  Quad out;
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = cv::Point2f(static_cast<float>(track.filters[2 * i](raw[i].x, seconds)),
                         static_cast<float>(track.filters[2 * i + 1](raw[i].y, seconds)));
  }
  return out;
}

void Tracker::Start(const Detection& d, double seconds) {
  auto track = std::make_unique<Track>();
  track->id = d.id;
  track->homography = d.homography;
  track->framePoints = d.framePoints;
  track->picturePoints = d.picturePoints;
  if (track->framePoints.empty()) {
    // Not aligned: the picture's points where the homography puts them.
    if (const Picture* picture = database_.Find(d.id)) {
      track->picturePoints = picture->trackPoints;
      cv::perspectiveTransform(track->picturePoints, track->framePoints, cv::Mat(d.homography));
    }
  }
  track->anchoredPoints = track->framePoints.size();
  for (auto& f : track->filters) f = OneEuroFilter(options_.smoother);
  const Quad raw = ProjectCorners(d.homography, database_.Find(d.id)->size);
  TrackedPicture out;
  out.id = d.id;
  out.rawCorners = raw;
  out.homography = d.homography;
  out.points = static_cast<int>(track->framePoints.size());
  out.found = true;
  out.corners = Smooth(*track, raw, seconds);
  current_.push_back(out);
  tracks_[d.id] = std::move(track);
}

bool Tracker::Follow(Track& track, const cv::Mat& grey, double seconds) {
  const Picture* picture = database_.Find(track.id);
  if (!picture || track.framePoints.empty() || previousPyramid_.empty()) return false;
  std::vector<cv::Point2f> moved;
  std::vector<unsigned char> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(previousPyramid_, pyramid_, track.framePoints, moved, status, error, kFlowWindow,
                           kFlowLevels,
                           cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
  std::vector<cv::Point2f> fromPicture;
  std::vector<cv::Point2f> toFrame;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    if (!status[i] || error[i] > kMaxFlowError) continue;
    if (moved[i].x < 0 || moved[i].y < 0 || moved[i].x >= grey.cols || moved[i].y >= grey.rows) continue;
    fromPicture.push_back(track.picturePoints[i]);
    toFrame.push_back(moved[i]);
  }
  if (static_cast<int>(toFrame.size()) < options_.minTrackedPoints) return false;
  std::vector<unsigned char> inlier;
  const bool affine = SpansFewPixels(ProjectCorners(track.homography, picture->size));
  cv::Mat found;
  if (affine) {
    if (!FitAffineMap(fromPicture, toFrame, 3.0, &inlier)) return false;
  } else {
    found = cv::findHomography(fromPicture, toFrame, cv::RANSAC, 3.0, inlier, 500, 0.995);
    if (found.empty()) return false;
  }
  std::vector<cv::Point2f> keptPicture;
  std::vector<cv::Point2f> keptFrame;
  for (std::size_t i = 0; i < inlier.size(); ++i) {
    if (!inlier[i]) continue;
    keptPicture.push_back(fromPicture[i]);
    keptFrame.push_back(toFrame[i]);
  }
  if (static_cast<int>(keptFrame.size()) < options_.minTrackedPoints) return false;
  if (affine) {
    const std::optional<cv::Matx33d> a = FitAffineMap(keptPicture, keptFrame, 0);
    if (!a) return false;
    track.homography = *a;
  } else {
    found = cv::findHomography(keptPicture, keptFrame, 0);
    if (found.empty()) return false;
    track.homography = cv::Matx33d(found);
  }
  track.picturePoints = std::move(keptPicture);
  track.framePoints = std::move(keptFrame);
  ++track.sinceAnchor;
  const bool thinning = track.framePoints.size() * 2 < track.anchoredPoints;
  if (track.sinceAnchor >= options_.reanchorInterval || thinning) {
    track.sinceAnchor = 0;
    if (AppearanceScore(*picture, grey, track.homography) < options_.minAppearance) return false;
    if (std::optional<Alignment> aligned = AlignPicture(*picture, grey, track.homography, 1)) {
      track.homography = aligned->homography;
      track.framePoints = std::move(aligned->framePoints);
      track.picturePoints = std::move(aligned->picturePoints);
      track.anchoredPoints = track.framePoints.size();
    }
  }
  const Quad raw = ProjectCorners(track.homography, picture->size);
  if (!IsSaneQuad(raw, kMinSide, kMinAngle)) return false;
  TrackedPicture out;
  out.id = track.id;
  out.rawCorners = raw;
  out.homography = track.homography;
  out.points = static_cast<int>(track.framePoints.size());
  out.corners = Smooth(track, raw, seconds);
  current_.push_back(out);
  return true;
}

bool Tracker::WantsFrame() const {
  const int interval = tracks_.empty() ? options_.searchIntervalIdle : options_.searchIntervalTracking;
  const bool searchDue = options_.maxTracked > static_cast<int>(tracks_.size()) &&
                         database_.Size() > tracks_.size() && frame_ - lastSearch_ >= interval;
  return !tracks_.empty() || searchDue;
}

void Tracker::Skip() {
  // With nothing followed, this frame's pyramid would only be the one a next frame follows from, and
  // nothing is followed from a frame without a search.
  current_.clear();
  searched_ = false;
  previousPyramid_.clear();
  ++frame_;
}

const std::vector<TrackedPicture>& Tracker::Update(const cv::Mat& grey, double seconds) {
  current_.clear();
  searched_ = false;
  if (grey.empty() || grey.type() != CV_8UC1) {
    tracks_.clear();
    previousPyramid_.clear();
    return current_;
  }
  // The frame's pyramid is built only where something follows from it: the pictures followed now, or the
  // ones this frame's search starts, which the next frame follows. A search that finds nothing needs none.
  const auto buildPyramid = [&] {
    pyramid_.clear();
    // Copied, not referenced: the caller may reuse the frame's buffer for the next frame.
    cv::buildOpticalFlowPyramid(grey, pyramid_, kFlowWindow, kFlowLevels, true, cv::BORDER_REFLECT_101,
                                cv::BORDER_CONSTANT, false);
  };
  const bool following = !tracks_.empty();
  if (following) buildPyramid();
  // A previous frame of another size cannot be followed from.
  if (!previousPyramid_.empty() && previousPyramid_[0].size() != grey.size()) previousPyramid_.clear();
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    if (Follow(*it->second, grey, seconds)) {
      ++it;
    } else {
      it = tracks_.erase(it);
    }
  }
  const int room = options_.maxTracked - static_cast<int>(tracks_.size());
  const int interval = tracks_.empty() ? options_.searchIntervalIdle : options_.searchIntervalTracking;
  if (room > 0 && database_.Size() > tracks_.size() && frame_ - lastSearch_ >= interval) {
    lastSearch_ = frame_;
    searched_ = true;
    Features features = ExtractFrameFeatures(grey, options_.maxFrameFeatures);
    std::set<int> skip;
    for (const auto& [id, track] : tracks_) skip.insert(id);
    for (const Detection& d : detector_.Detect(database_, grey, features, room, skip)) Start(d, seconds);
  }
  if (!following) {
    if (tracks_.empty()) {
      pyramid_.clear();
    } else {
      buildPyramid();
    }
  }
  std::swap(previousPyramid_, pyramid_);
  ++frame_;
  return current_;
}

}  // namespace vision
