#pragma once
// Recognises and follows pictures in a stream of camera frames. A found picture is followed by optical
// flow of its points and a robust homography, re-anchored on the picture itself every few frames so it
// does not drift, and lost when too few points hold, the quad degenerates or the frame stops looking like
// the picture. New pictures are searched for only while fewer are tracked than allowed, every few frames.

#include <functional>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <set>
#include <vector>

#include "platform/vision/detector.h"
#include "platform/vision/geometry.h"
#include "platform/vision/one_euro_filter.h"
#include "platform/vision/picture_database.h"

namespace vision {

struct TrackerOptions {
  int maxTracked = 20;
  // Frames between searches for new pictures, while nothing is tracked and while something is.
  int searchIntervalIdle = 2;
  int searchIntervalTracking = 6;
  // Frames between re-anchorings of a tracked picture on its own pixels (sooner when its points thin out);
  // a re-anchoring costs about twice a frame's following.
  int reanchorInterval = 8;
  int maxFrameFeatures = 1000;
  // Fewer points than this that agree, and the picture is lost.
  int minTrackedPoints = 10;
  // The share of textured blocks that must still look like the picture at a re-anchoring.
  double minAppearance = 0.35;
  bool smoothing = true;
  // In pixels: at rest about 1 Hz, at 300 pixels a second about 90 Hz.
  OneEuroParameters smoother{1.0, 0.3, 1.0};
  DetectorOptions detector;
};

// One picture in the current frame.
struct TrackedPicture {
  int id = 0;
  // Smoothed corners (as raw ones when smoothing is off) and the unfiltered ones.
  Quad corners;
  Quad rawCorners;
  cv::Matx33d homography;
  int points = 0;
  // Found in this frame (rather than followed from the last).
  bool found = false;
};

class Tracker {
 public:
  // Runs a piece of work once, on another thread.
  using SearchRunner = std::function<void(std::function<void()> work)>;

  explicit Tracker(TrackerOptions options = {});
  ~Tracker();

  // From now on searches for new pictures run through `runner`, off the caller's thread: a frame whose
  // search is due hands its picture over (in place of one handed earlier whose search has not started) and
  // never waits; a later frame takes the newest finished search and follows what it found from the
  // searched picture to its own before it is reported. Whoever waits for the runner's work before each
  // frame sees the same frames every run. Without a runner a search runs inside Update.
  void SetSearchRunner(SearchRunner runner);

  PictureDatabase& Database() { return database_; }
  const TrackerOptions& Options() const { return options_; }
  // Forgets a picture's tracking (when it leaves the database, say).
  void Drop(int id);

  // Takes the next camera frame (grey, CV_8U) seen at `seconds`; returns the pictures it shows.
  const std::vector<TrackedPicture>& Update(const cv::Mat& grey, double seconds);
  // Whether the next Update looks at its frame: something is followed or a search is due. When not, Skip
  // stands for that Update at no cost and with the same outcome (nothing tracked).
  bool WantsFrame() const;
  void Skip();
  const std::vector<TrackedPicture>& Current() const { return current_; }
  // Whether the last update searched for new pictures (with a runner: handed a picture to search).
  bool Searched() const { return searched_; }

 private:
  struct Track;
  struct Search;
  struct SearchResult;
  std::unique_ptr<Track> MakeTrack(const Detection& detection) const;
  void Start(const Detection& detection, double seconds);
  bool Follow(Track& track, const cv::Mat& grey, double seconds, const std::vector<cv::Mat>& from);
  // Hands `grey` to the runner's search, and starts what a finished one found.
  void HandSearch(const cv::Mat& grey, int room);
  void StartFound(SearchResult& result, const cv::Mat& grey, double seconds);
  Quad Smooth(Track& track, const Quad& raw, double seconds) const;

  TrackerOptions options_;
  PictureDatabase database_;
  Detector detector_;
  std::map<int, std::unique_ptr<Track>> tracks_;
  std::vector<cv::Mat> previousPyramid_;
  std::vector<cv::Mat> pyramid_;
  std::vector<TrackedPicture> current_;
  long frame_ = 0;
  long lastSearch_ = -1000000;
  bool searched_ = false;
  SearchRunner runner_;
  std::shared_ptr<Search> search_;
  // The pictures the runner's search has been told of.
  std::map<int, std::shared_ptr<const Picture>> searchPictures_;
};

}  // namespace vision
