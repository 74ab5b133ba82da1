#pragma once
// Recognises and follows pictures in a stream of camera frames. A found picture is followed by optical
// flow of its points and a robust homography, re-anchored on the picture itself every few frames so it
// does not drift, and lost when too few points hold, the quad degenerates or the frame stops looking like
// the picture. New pictures are searched for only while fewer are tracked than allowed, every few frames.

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
  explicit Tracker(TrackerOptions options = {});
  ~Tracker();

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
  // Whether the last update searched for new pictures.
  bool Searched() const { return searched_; }

 private:
  struct Track;
  void Start(const Detection& detection, double seconds);
  bool Follow(Track& track, const cv::Mat& grey, double seconds);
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
};

}  // namespace vision
