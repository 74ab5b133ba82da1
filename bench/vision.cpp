// Recognition and tracking on camera frames made from real photographs: detection time against databases of
// 1 to 1,000 pictures, tracking time per picture, and the baseline that detects every frame by brute-force
// matching. Also jitter at rest and lag in motion, with and without smoothing, and corner errors.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "platform/vision/detector.h"
#include "platform/vision/features.h"
#include "platform/vision/picture.h"
#include "platform/vision/tracker.h"
#include "tests/platform/vision/synthetic_view.h"

namespace {

using armod::testing::CameraEffects;
using armod::testing::RenderView;
using armod::testing::ViewHomography;
using armod::testing::ViewPlacement;

const char* const kPhotos[] = {"graf1.png",  "building.jpg", "starry_night.jpg", "astronaut.png",
                               "messi5.jpg", "chelsea.png",  "leuvenA.jpg",      "box.png"};

const cv::Mat& Photo(const std::string& name) {
  static std::map<std::string, cv::Mat> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end())
    it =
        loaded.emplace(name, armod::testing::LoadGrey(std::string(ARMOD_TEST_DATA_DIR) + "/pictures/" + name))
            .first;
  return it->second;
}

const cv::Mat& Background() {
  return Photo("coffee.png");
}

// Picture 0 is graf1; the others are distinct crops of the photographs, turned and mirrored, so a database
// of 1,000 holds 1,000 different pictures.
const std::vector<std::shared_ptr<const vision::Picture>>& Pictures(std::size_t count) {
  static std::vector<std::shared_ptr<const vision::Picture>> pictures;
  cv::RNG random(42);
  if (pictures.empty()) pictures.push_back(vision::MakePicture(Photo("graf1.png")));
  while (pictures.size() < count) {
    const cv::Mat& photo = Photo(kPhotos[random.uniform(1, static_cast<int>(std::size(kPhotos)))]);
    const int side = random.uniform(std::min(photo.cols, photo.rows) / 3, std::min(photo.cols, photo.rows));
    const cv::Rect crop(random.uniform(0, photo.cols - side + 1), random.uniform(0, photo.rows - side + 1),
                        side, side);
    cv::Mat picture;
    cv::resize(photo(crop), picture, cv::Size(320, 320), 0, 0, cv::INTER_AREA);
    const int turn = random.uniform(0, 4);
    if (turn < 3) cv::rotate(picture, picture, turn);
    if (random.uniform(0, 2)) cv::flip(picture, picture, 1);
    pictures.push_back(vision::MakePicture(picture));
  }
  return pictures;
}

std::unique_ptr<vision::PictureDatabase> Database(std::size_t count) {
  auto database = std::make_unique<vision::PictureDatabase>();
  const auto& pictures = Pictures(count);
  for (std::size_t i = 0; i < count; ++i) database->Add(static_cast<int>(i), pictures[i]);
  // The index is built on the first query.
  database->Candidates(cv::Mat(1, 32, CV_8U, cv::Scalar(0)), 1, 1);
  return database;
}

cv::Mat GrafFrame(const ViewPlacement& at, const CameraEffects& effects = {}) {
  const cv::Mat& graf = Photo("graf1.png");
  return RenderView(graf, ViewHomography(graf.size(), at), Background(), effects);
}

void BM_Detect(benchmark::State& state) {
  const auto database = Database(static_cast<std::size_t>(state.range(0)));
  const cv::Mat frame = GrafFrame({0.5, 20, 20}, {0, 3});
  const vision::Detector detector;
  std::size_t found = 0;
  for (auto _ : state) {
    const vision::Features features = vision::ExtractFrameFeatures(frame);
    const auto detections = detector.Detect(*database, frame, features, 20);
    found = detections.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_Detect)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The parts of a detection: the frame's features, the database's votes, and checking one picture.
void BM_FrameFeatures(benchmark::State& state) {
  const cv::Mat frame = GrafFrame({0.5, 20, 20}, {0, 3});
  for (auto _ : state) benchmark::DoNotOptimize(vision::ExtractFrameFeatures(frame));
}
BENCHMARK(BM_FrameFeatures)->Unit(benchmark::kMillisecond);

void BM_Candidates(benchmark::State& state) {
  const auto database = Database(static_cast<std::size_t>(state.range(0)));
  const cv::Mat frame = GrafFrame({0.5, 20, 20}, {0, 3});
  const vision::Features features = vision::ExtractFrameFeatures(frame);
  for (auto _ : state) benchmark::DoNotOptimize(database->Candidates(features.descriptors, 4, 8));
}
BENCHMARK(BM_Candidates)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_VerifyOne(benchmark::State& state) {
  const auto& pictures = Pictures(1);
  const cv::Mat frame = GrafFrame({0.5, 20, 20}, {0, 3});
  const vision::Features features = vision::ExtractFrameFeatures(frame);
  for (auto _ : state) benchmark::DoNotOptimize(vision::Detector().Verify(0, *pictures[0], frame, features));
}
BENCHMARK(BM_VerifyOne)->Unit(benchmark::kMillisecond);

// The baseline: every picture of the database matched by brute force against the frame.
void BM_DetectBruteForce(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& pictures = Pictures(count);
  const cv::Mat frame = GrafFrame({0.5, 20, 20}, {0, 3});
  const vision::Detector detector;
  std::size_t found = 0;
  for (auto _ : state) {
    const vision::Features features = vision::ExtractFrameFeatures(frame);
    found = 0;
    for (std::size_t i = 0; i < count; ++i)
      found += detector.Verify(static_cast<int>(i), *pictures[i], frame, features) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_DetectBruteForce)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A picture moving a few pixels a frame, 120 frames.
std::vector<cv::Mat> MovingFrames(const cv::Mat& picture, std::vector<cv::Matx33d>* truths = nullptr,
                                  double pixelsPerFrame = 3) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < 120; ++i) {
    const ViewPlacement at{0.4, 0.2 * i, 15, 0, {-150 + pixelsPerFrame * i, 0}};
    const cv::Matx33d h = ViewHomography(picture.size(), at);
    if (truths) truths->push_back(h);
    frames.push_back(RenderView(picture, h, Background(), {0, 2, 1, 0, 0, static_cast<unsigned>(i)}));
  }
  return frames;
}

// Steady tracking of one picture with a database of 100, searching for more every few frames as it does.
void BM_TrackSteady(benchmark::State& state) {
  const std::vector<cv::Mat> frames = MovingFrames(Photo("graf1.png"));
  vision::Tracker tracker;
  for (std::size_t i = 0; i < 100; ++i) tracker.Database().Add(static_cast<int>(i), Pictures(100)[i]);
  std::size_t frame = 0;
  // Found, and the index built, before the clock runs.
  for (; frame < 10; ++frame) tracker.Update(frames[frame], static_cast<double>(frame) / 60.0);
  int tracked = 0;
  int searches = 0;
  const std::size_t first = frame;
  for (auto _ : state) {
    tracked = static_cast<int>(tracker.Update(frames[frame % frames.size()], frame / 60.0).size());
    searches += tracker.Searched() ? 1 : 0;
    ++frame;
  }
  state.counters["tracked"] = tracked;
  state.counters["search_share"] = static_cast<double>(searches) / static_cast<double>(frame - first);
}
BENCHMARK(BM_TrackSteady)->Unit(benchmark::kMillisecond);

// What steady tracking saves: detecting every frame of the same video with the same database.
void BM_DetectEveryFrame(benchmark::State& state) {
  const std::vector<cv::Mat> frames = MovingFrames(Photo("graf1.png"));
  const auto database = Database(100);
  const vision::Detector detector;
  std::size_t frame = 0;
  for (auto _ : state) {
    const cv::Mat& f = frames[frame++ % frames.size()];
    benchmark::DoNotOptimize(detector.Detect(*database, f, vision::ExtractFrameFeatures(f), 20));
  }
}
BENCHMARK(BM_DetectEveryFrame)->Unit(benchmark::kMillisecond);

// Tracking alone (no searches), per frame, with N pictures in view; divide by N for the time per picture.
void BM_TrackPictures(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const char* const names[] = {"graf1.png", "building.jpg", "starry_night.jpg", "astronaut.png"};
  vision::TrackerOptions options;
  options.searchIntervalTracking = 1 << 30;
  vision::Tracker tracker(options);
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 60; ++f) {
    cv::Mat frame = Background().clone();
    cv::resize(frame, frame, armod::testing::kViewSize, 0, 0, cv::INTER_AREA);
    for (int i = 0; i < n; ++i) {
      const cv::Mat& p = Photo(names[i]);
      const ViewPlacement at{0.3, 0, 0, 0, {(i % 2 ? 165.0 : -165.0) + 0.5 * f, (i / 2 ? 120.0 : -120.0)}};
      frame = RenderView(p, ViewHomography(p.size(), at), frame, {0, 2, 1, 0, 0, static_cast<unsigned>(f)});
    }
    frames.push_back(frame);
  }
  for (int i = 0; i < n; ++i) tracker.Database().Add(i, vision::MakePicture(Photo(names[i])));
  // Found once, searching every frame until all are; then followed only.
  std::size_t frame = 0;
  for (int warm = 0; warm < 10 && static_cast<int>(tracker.Current().size()) < n; ++warm, ++frame)
    tracker.Update(frames[frame % frames.size()], static_cast<double>(frame) / 60.0);
  int tracked = 0;
  for (auto _ : state) {
    tracked = static_cast<int>(tracker.Update(frames[frame % frames.size()], frame / 60.0).size());
    ++frame;
  }
  state.counters["tracked"] = tracked;
}
BENCHMARK(BM_TrackPictures)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

double CornerOffset(const vision::Quad& got, const vision::Quad& truth) {
  double sum = 0;
  for (int i = 0; i < 4; ++i)
    sum += cv::norm(got[static_cast<std::size_t>(i)] - truth[static_cast<std::size_t>(i)]);
  return sum / 4;
}

// Jitter at rest: the standard deviation of the corners over 60 frames of sensor noise; and lag on a picture
// moving at a steady speed: the mean distance of the corners from where the picture is.
void BM_JitterAndLag(benchmark::State& state) {
  const bool smoothing = state.range(0) != 0;
  const cv::Mat& graf = Photo("graf1.png");
  const cv::Matx33d still = ViewHomography(graf.size(), {0.5, 10, 20});
  std::vector<cv::Mat> resting;
  for (int i = 0; i < 70; ++i)
    resting.push_back(RenderView(graf, still, Background(), {0, 4, 1, 0, 0, static_cast<unsigned>(i + 1)}));
  std::vector<cv::Matx33d> truths;
  const std::vector<cv::Mat> moving = MovingFrames(graf, &truths, 4);
  double jitter = 0, restError = 0, lag = 0, worstMoving = 0;
  for (auto _ : state) {
    vision::TrackerOptions options;
    options.smoothing = smoothing;
    vision::Tracker tracker(options);
    tracker.Database().Add(0, vision::MakePicture(graf));
    std::vector<vision::Quad> seen;
    for (int i = 0; i < 70; ++i) {
      const auto& now = tracker.Update(resting[static_cast<std::size_t>(i)], i / 60.0);
      if (i >= 10 && now.size() == 1) seen.push_back(now[0].corners);
    }
    double variance = 0;
    for (std::size_t c = 0; c < 4; ++c) {
      cv::Point2d mean(0, 0);
      for (const auto& q : seen) mean += cv::Point2d(q[c]);
      mean *= 1.0 / static_cast<double>(seen.size());
      for (const auto& q : seen) variance += std::pow(cv::norm(cv::Point2d(q[c]) - mean), 2);
    }
    jitter = std::sqrt(variance / (4.0 * static_cast<double>(seen.size())));
    restError = seen.empty() ? 1e9 : CornerOffset(seen.back(), vision::ProjectCorners(still, graf.size()));
    vision::Tracker follower(options);
    follower.Database().Add(0, vision::MakePicture(graf));
    double sum = 0;
    int n = 0;
    worstMoving = 0;
    for (std::size_t i = 0; i < moving.size(); ++i) {
      const auto& now = follower.Update(moving[i], static_cast<double>(i) / 60.0);
      if (now.size() != 1 || i < 10) continue;
      const double e = CornerOffset(now[0].corners, vision::ProjectCorners(truths[i], graf.size()));
      sum += e;
      worstMoving = std::max(worstMoving, e);
      ++n;
    }
    lag = n ? sum / n : 1e9;
  }
  state.counters["jitter_px"] = jitter;
  state.counters["rest_error_px"] = restError;
  state.counters["moving_error_px"] = lag;
  state.counters["moving_worst_px"] = worstMoving;
}
BENCHMARK(BM_JitterAndLag)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("smoothing")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Corner errors of detection on the sweep's mild cases.
void BM_MildCornerError(benchmark::State& state) {
  const cv::Mat& graf = Photo("graf1.png");
  const auto database = Database(1);
  const ViewPlacement views[] = {{0.5}, {0.5, 45}, {0.3}, {0.8}, {0.5, 0, 30}, {0.5, 20, 0, 30}};
  const CameraEffects effects[] = {{}, {1.0}, {0, 4}, {0, 2, 0.6}, {0, 0, 1, 0, 60}};
  double worst = 0, sum = 0;
  int n = 0, missed = 0;
  for (auto _ : state) {
    for (const auto& v : views) {
      for (const auto& e : effects) {
        const cv::Matx33d h = ViewHomography(graf.size(), v);
        const cv::Mat frame = RenderView(graf, h, Background(), e);
        const auto found =
            vision::Detector().Detect(*database, frame, vision::ExtractFrameFeatures(frame), 1);
        if (found.empty()) {
          ++missed;
          continue;
        }
        const double error =
            vision::MaxCornerDistance(found[0].corners, vision::ProjectCorners(h, graf.size()));
        worst = std::max(worst, error);
        sum += error;
        ++n;
      }
    }
  }
  state.counters["worst_px"] = worst;
  state.counters["mean_px"] = n ? sum / n : 0;
  state.counters["missed"] = missed;
}
BENCHMARK(BM_MildCornerError)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
int main(int argc, char** argv) {
  // One thread, as the module runs it: the time is the work, not the scheduling of a busy machine.
  cv::setNumThreads(static_cast<int>(
      std::getenv("ARMOD_VISION_THREADS") ? std::atoi(std::getenv("ARMOD_VISION_THREADS")) : 1));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
