#include "platform/vision/tracker.h"

#include <algorithm>
#include <mutex>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <optional>
#include <set>

#include "platform/vision/alignment.h"

namespace vision {

namespace {
// 15 pixels a side follows as well as 21 here (same jitter and corner error in the benchmark) at half the
// cost.
const cv::Size kFlowWindow(15, 15);
// The highest level, counted from zero: up to four levels are used, the smallest an eighth of the
// frame's size.
constexpr int kFlowLevels = 3;
constexpr double kMinSide = 8;
constexpr double kMinAngle = 15;
// A point whose flow error (mean absolute difference per pixel) is above this is not followed.
constexpr float kMaxFlowError = 30;
}  // namespace

// What one followed picture carries between frames. Entry i of framePoints and of picturePoints is
// the same spot, in frame and in picture pixels, so the two lists must be filtered and replaced
// together.
struct Tracker::Track {
  int id = 0;
  cv::Matx33d homography;
  std::vector<cv::Point2f> framePoints;
  std::vector<cv::Point2f> picturePoints;
  // The number of points at the start or the last successful alignment, against which thinning is
  // judged.
  std::size_t anchoredPoints = 0;
  long sinceAnchor = 0;
  std::array<OneEuroFilter, 8> filters;
};

struct Tracker::SearchResult {
  std::vector<Detection> found;
  // The pictures found, as the search knew them, to tell a picture replaced since.
  std::vector<std::shared_ptr<const Picture>> pictures;
  // Of the searched picture, to follow what was found to a later frame.
  std::vector<cv::Mat> pyramid;
};

// The search that runs through the runner: what the frames hand it and what it found, shared with the
// work on the other thread, which may outlive the tracker. Its database is its own, told of every change
// to the tracker's before the picture it goes with, so the two threads never share one.
struct Tracker::Search {
  struct Change {
    int id;
    std::shared_ptr<const Picture> picture;  // none: removed
  };
  struct Request {
    cv::Mat grey;
    int room = 0;
    std::set<int> skip;
  };
  explicit Search(const TrackerOptions& options)
      : detector(options.detector), maxFeatures(options.maxFrameFeatures) {}
  // Runs requests until none is left.
  void Run();

  const Detector detector;
  const int maxFeatures;
  PictureDatabase database;  // the work's own
  std::mutex mutex;
  std::vector<Change> changes;
  std::optional<Request> pending;
  bool running = false;
  std::optional<SearchResult> finished;
};

void Tracker::Search::Run() {
  for (;;) {
    std::vector<Change> todo;
    Request request;
    {
      std::lock_guard lock(mutex);
      if (!pending) {
        running = false;
        return;
      }
      todo.swap(changes);
      request = std::move(*pending);
      pending.reset();
    }
    for (Change& c : todo) {
      if (c.picture) {
        database.Add(c.id, std::move(c.picture));
      } else {
        database.Remove(c.id);
      }
    }
    SearchResult result;
    try {
      const Features features = ExtractFrameFeatures(request.grey, maxFeatures);
      result.found = detector.Detect(database, request.grey, features, request.room, request.skip);
      for (const Detection& d : result.found) result.pictures.push_back(database.Pictures().at(d.id));
      if (!result.found.empty()) {
        cv::buildOpticalFlowPyramid(request.grey, result.pyramid, kFlowWindow, kFlowLevels, true,
                                    cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, false);
      }
    } catch (const std::exception&) {
      // A search that fails finds nothing; the next frame's search starts afresh.
      result = {};
    }
    std::lock_guard lock(mutex);
    finished = std::move(result);
  }
}

Tracker::Tracker(TrackerOptions options) : options_(options), detector_(options.detector) {}
Tracker::~Tracker() = default;

void Tracker::SetSearchRunner(SearchRunner runner) {
  runner_ = std::move(runner);
  search_ = runner_ ? std::make_shared<Search>(options_) : nullptr;
  searchPictures_.clear();
}

void Tracker::Drop(int id) {
  tracks_.erase(id);
  // The last results are cleaned too, so a dropped picture does not linger there until the next
  // Update.
  std::erase_if(current_, [&](const TrackedPicture& t) { return t.id == id; });
}

// Filters 2i and 2i+1 hold the x and y history of corner i, so the order of the corners must stay
// the same between frames.
Quad Tracker::Smooth(Track& track, const Quad& raw, double seconds) const {
  if (!options_.smoothing) return raw;
  Quad out;
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = cv::Point2f(static_cast<float>(track.filters[2 * i](raw[i].x, seconds)),
                         static_cast<float>(track.filters[2 * i + 1](raw[i].y, seconds)));
  }
  return out;
}

std::unique_ptr<Tracker::Track> Tracker::MakeTrack(const Detection& d) const {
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
  return track;
}

void Tracker::Start(const Detection& d, double seconds) {
  std::unique_ptr<Track> track = MakeTrack(d);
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

bool Tracker::Follow(Track& track, const cv::Mat& grey, double seconds, const std::vector<cv::Mat>& from) {
  const Picture* picture = database_.Find(track.id);
  if (!picture || track.framePoints.empty() || from.empty() || from[0].size() != grey.size()) return false;
  std::vector<cv::Point2f> moved;
  std::vector<unsigned char> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(from, pyramid_, track.framePoints, moved, status, error, kFlowWindow, kFlowLevels,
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
  if (!tracks_.empty() || searchDue) return true;
  if (!search_) return false;
  // A finished search's finds are followed onto this frame.
  std::lock_guard lock(search_->mutex);
  return search_->finished.has_value();
}

void Tracker::HandSearch(const cv::Mat& grey, int room) {
  Search& search = *search_;
  std::vector<Search::Change> changes;
  // What changed in the database since the search was last told, both maps in id order.
  const auto& now = database_.Pictures();
  auto told = searchPictures_.begin();
  for (auto it = now.begin(); it != now.end(); ++it) {
    while (told != searchPictures_.end() && told->first < it->first) {
      changes.push_back({told->first, nullptr});
      told = searchPictures_.erase(told);
    }
    if (told != searchPictures_.end() && told->first == it->first) {
      if (told->second != it->second) {
        told->second = it->second;
        changes.push_back({it->first, it->second});
      }
      ++told;
    } else {
      searchPictures_.emplace_hint(told, it->first, it->second);
      changes.push_back({it->first, it->second});
    }
  }
  while (told != searchPictures_.end()) {
    changes.push_back({told->first, nullptr});
    told = searchPictures_.erase(told);
  }
  Search::Request request;
  // Copied: the caller may reuse the frame's buffer for the next frame.
  request.grey = grey.clone();
  request.room = room;
  for (const auto& [id, track] : tracks_) request.skip.insert(id);
  bool start = false;
  {
    std::lock_guard lock(search.mutex);
    for (Search::Change& c : changes) search.changes.push_back(std::move(c));
    search.pending = std::move(request);
    start = !search.running;
    search.running = true;
  }
  if (start) runner_([work = search_] { work->Run(); });
}

void Tracker::StartFound(SearchResult& result, const cv::Mat& grey, double seconds) {
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    const Detection& d = result.found[i];
    if (static_cast<int>(tracks_.size()) >= options_.maxTracked) break;
    // Found meanwhile, or since gone or replaced.
    if (tracks_.count(d.id) || database_.Find(d.id) != result.pictures[i].get()) continue;
    std::unique_ptr<Track> track = MakeTrack(d);
    if (!Follow(*track, grey, seconds, result.pyramid)) continue;
    current_.back().found = true;
    tracks_[d.id] = std::move(track);
  }
}

void Tracker::Skip() {
  // With nothing followed, this frame's pyramid would only be the one a next frame follows from, and
  // nothing is followed from a frame without a search.
  current_.clear();
  searched_ = false;
  // Any track still alive would fail in the next Follow without this pyramid, so Skip fits only
  // frames that WantsFrame declines.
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
  // The newest finished search, taken once: its finds are followed from its picture to this one.
  std::optional<SearchResult> searchResult;
  if (search_) {
    std::lock_guard lock(search_->mutex);
    searchResult.swap(search_->finished);
  }
  const bool searchFound = searchResult && !searchResult->found.empty();
  // The frame's pyramid is built only where something follows from it or to it: the pictures followed
  // now, the ones a finished search found, or the ones this frame's search starts, which the next frame
  // follows. A search that finds nothing needs none.
  const auto buildPyramid = [&] {
    pyramid_.clear();
    // Copied, not referenced: the caller may reuse the frame's buffer for the next frame.
    cv::buildOpticalFlowPyramid(grey, pyramid_, kFlowWindow, kFlowLevels, true, cv::BORDER_REFLECT_101,
                                cv::BORDER_CONSTANT, false);
  };
  const bool following = !tracks_.empty() || searchFound;
  if (following) buildPyramid();
  // A previous frame of another size cannot be followed from.
  if (!previousPyramid_.empty() && previousPyramid_[0].size() != grey.size()) previousPyramid_.clear();
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    if (Follow(*it->second, grey, seconds, previousPyramid_)) {
      ++it;
    } else {
      it = tracks_.erase(it);
    }
  }
  if (searchFound) StartFound(*searchResult, grey, seconds);
  const int room = options_.maxTracked - static_cast<int>(tracks_.size());
  const int interval = tracks_.empty() ? options_.searchIntervalIdle : options_.searchIntervalTracking;
  if (room > 0 && database_.Size() > tracks_.size() && frame_ - lastSearch_ >= interval) {
    lastSearch_ = frame_;
    searched_ = true;
    if (search_) {
      HandSearch(grey, room);
    } else {
      Features features = ExtractFrameFeatures(grey, options_.maxFrameFeatures);
      std::set<int> skip;
      for (const auto& [id, track] : tracks_) skip.insert(id);
      for (const Detection& d : detector_.Detect(database_, grey, features, room, skip)) Start(d, seconds);
    }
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
