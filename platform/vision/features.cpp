#include "platform/vision/features.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "platform/vision/geometry.h"

namespace vision {

namespace {

// Pictures are searched at this size whatever their file's size, so their cost and scale range are known.
constexpr int kPictureWorkingSide = 640;
// Nor may its short side come out shorter than this there.
constexpr double kPictureShortestWorkingSide = 32;
// The second pass sees the picture this much smaller, for pictures far from the camera.
constexpr double kPictureSmallScale = 0.3;
constexpr int kPictureFeaturesLarge = 450;
constexpr int kPictureFeaturesSmall = 200;
// Far from the camera a picture covers a few dozen pixels of the frame; the passes above have hardly a
// keypoint at that size, as their border margin takes most of so small an image. A pass of its own sees
// the picture this small, with a padded border so keypoints near the picture's edges are kept.
constexpr double kPictureTinyScale = 0.12;
constexpr int kPictureFeaturesTiny = 150;
constexpr int kTinyPadding = 20;
constexpr double kSteepSqueeze = 0.5;
constexpr int kPictureFeaturesSteep = 150;

// Keeps the strongest keypoints of each grid cell first, then the strongest of the rest.
std::vector<cv::KeyPoint> SpreadOverGrid(std::vector<cv::KeyPoint> points, cv::Size size, int cols, int rows,
                                         int keep) {
  if (static_cast<int>(points.size()) <= keep) return points;
  std::sort(points.begin(), points.end(),
            [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
  const int cells = cols * rows;
  const int perCell = std::max(1, keep / cells);
  std::vector<int> taken(static_cast<std::size_t>(cells), 0);
  std::vector<cv::KeyPoint> kept;
  std::vector<cv::KeyPoint> rest;
  kept.reserve(static_cast<std::size_t>(keep));
  for (const cv::KeyPoint& p : points) {
    const int cx = std::clamp(static_cast<int>(p.pt.x * cols / std::max(1, size.width)), 0, cols - 1);
    const int cy = std::clamp(static_cast<int>(p.pt.y * rows / std::max(1, size.height)), 0, rows - 1);
    int& count = taken[static_cast<std::size_t>(cy * cols + cx)];
    if (count < perCell) {
      ++count;
      kept.push_back(p);
    } else {
      rest.push_back(p);
    }
  }
  for (std::size_t i = 0; i < rest.size() && static_cast<int>(kept.size()) < keep; ++i)
    kept.push_back(rest[i]);
  return kept;
}

Features Extract(const cv::Mat& grey, int keep, int cols, int rows, int fastThreshold) {
  Features out;
  if (grey.empty()) return out;
  if (grey.type() != CV_8UC1) throw FeatureError("vision features: the image is not 8-bit grey");
  cv::Ptr<cv::ORB> orb =
      cv::ORB::create(keep * 4, 1.2f, 8, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, fastThreshold);
  std::vector<cv::KeyPoint> points;
  orb->detect(grey, points);
  points = SpreadOverGrid(std::move(points), grey.size(), cols, rows, keep);
  orb->compute(grey, points, out.descriptors);
  out.keypoints = std::move(points);
  return out;
}

// Appends features found in a resized copy of the picture, their positions and sizes brought back to it.
void Append(Features& into, const Features& from, const cv::Matx33d& toPicture) {
  const float sizeScale = static_cast<float>(std::sqrt(toPicture(0, 0) * toPicture(1, 1)));
  for (cv::KeyPoint p : from.keypoints) {
    const cv::Vec3d at = toPicture * cv::Vec3d(p.pt.x, p.pt.y, 1);
    p.pt = cv::Point2f(static_cast<float>(at[0]), static_cast<float>(at[1]));
    p.size *= sizeScale;
    into.keypoints.push_back(p);
  }
  if (into.descriptors.empty()) {
    into.descriptors = from.descriptors.clone();
  } else if (!from.descriptors.empty()) {
    cv::vconcat(into.descriptors, from.descriptors, into.descriptors);
  }
}

// The features inside `area`, their positions taken from its corner.
Features Within(const Features& from, const cv::Rect& area) {
  Features out;
  for (std::size_t i = 0; i < from.keypoints.size(); ++i) {
    cv::KeyPoint p = from.keypoints[i];
    if (!area.contains(cv::Point(cvFloor(p.pt.x), cvFloor(p.pt.y)))) continue;
    p.pt -= cv::Point2f(static_cast<float>(area.x), static_cast<float>(area.y));
    out.keypoints.push_back(p);
    out.descriptors.push_back(from.descriptors.row(static_cast<int>(i)));
  }
  return out;
}

cv::Mat Resized(const cv::Mat& grey, double sx, double sy) {
  cv::Mat out;
  const cv::Size size(std::max(1, cvRound(grey.cols * sx)), std::max(1, cvRound(grey.rows * sy)));
  cv::resize(grey, out, size, 0, 0, sx * sy < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  return out;
}

}  // namespace

Features ExtractFrameFeatures(const cv::Mat& grey, int maxFeatures) {
  return Extract(grey, maxFeatures, 8, 6, 12);
}

Features ExtractPictureFeatures(const cv::Mat& grey) {
  Features out;
  if (grey.empty()) return out;
  if (grey.type() != CV_8UC1) throw FeatureError("vision features: the picture is not 8-bit grey");
  const double toWorking = static_cast<double>(kPictureWorkingSide) / std::max(grey.cols, grey.rows);
  // Scaled to the working size, a picture this thin leaves the keypoint finder nothing to work on.
  if (std::min(grey.cols, grey.rows) * toWorking < kPictureShortestWorkingSide) {
    throw FeatureError("the photo is too small to recognise (" + std::to_string(grey.cols) + " x " +
                       std::to_string(grey.rows) + ")");
  }
  const cv::Mat working = Resized(grey, toWorking, toWorking);
  Append(out, Extract(working, kPictureFeaturesLarge, 6, 6, 10),
         ResizedToOriginal(grey.size(), working.size()));
  const cv::Mat small = Resized(working, kPictureSmallScale, kPictureSmallScale);
  Append(out, Extract(small, kPictureFeaturesSmall, 4, 4, 8), ResizedToOriginal(grey.size(), small.size()));
  const cv::Mat tiny = Resized(working, kPictureTinyScale, kPictureTinyScale);
  cv::Mat padded;
  cv::copyMakeBorder(tiny, padded, kTinyPadding, kTinyPadding, kTinyPadding, kTinyPadding,
                     cv::BORDER_REPLICATE);
  Append(out,
         Within(Extract(padded, kPictureFeaturesTiny, 3, 3, 6),
                cv::Rect(kTinyPadding, kTinyPadding, tiny.cols, tiny.rows)),
         ResizedToOriginal(grey.size(), tiny.size()));
  // Seen 60 degrees off its normal a picture is squeezed to half along one direction, which changes its
  // keypoints' look beyond what the descriptors tolerate: such views are added as features of their own.
  for (const bool acrossRows : {true, false}) {
    const cv::Mat squeezed =
        Resized(working, acrossRows ? 1.0 : kSteepSqueeze, acrossRows ? kSteepSqueeze : 1.0);
    Append(out, Extract(squeezed, kPictureFeaturesSteep, 4, 4, 8),
           ResizedToOriginal(grey.size(), squeezed.size()));
  }
  // Kept as long as the picture is: the room the passes grew into is given back.
  out.keypoints.shrink_to_fit();
  return out;
}

namespace {
constexpr int kRecordBytes = 6 * 4 + Features::kDescriptorBytes;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutFloat(std::vector<std::uint8_t>& out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}
std::uint32_t GetU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}
float GetFloat(const std::uint8_t* p) {
  const std::uint32_t bits = GetU32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
}  // namespace

// Layout, little-endian: u32 count, then per keypoint x, y, size, angle, response (f32), octave (i32) and
// its descriptor.
std::vector<std::uint8_t> EncodeFeatures(const Features& features) {
  const std::size_t n = features.keypoints.size();
  if (features.descriptors.rows != static_cast<int>(n) ||
      (n > 0 && features.descriptors.cols != Features::kDescriptorBytes))
    throw FeatureError("vision features: keypoints and descriptors do not match");
  std::vector<std::uint8_t> out;
  out.reserve(4 + n * kRecordBytes);
  PutU32(out, static_cast<std::uint32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const cv::KeyPoint& k = features.keypoints[i];
    PutFloat(out, k.pt.x);
    PutFloat(out, k.pt.y);
    PutFloat(out, k.size);
    PutFloat(out, k.angle);
    PutFloat(out, k.response);
    PutU32(out, static_cast<std::uint32_t>(k.octave));
    const std::uint8_t* row = features.descriptors.ptr<std::uint8_t>(static_cast<int>(i));
    out.insert(out.end(), row, row + Features::kDescriptorBytes);
  }
  return out;
}

Features DecodeFeatures(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) throw FeatureError("vision features: truncated");
  const std::uint32_t n = GetU32(bytes.data());
  if ((bytes.size() - 4) / kRecordBytes < n || bytes.size() - 4 != static_cast<std::size_t>(n) * kRecordBytes)
    throw FeatureError("vision features: " + std::to_string(n) + " keypoints do not fit " +
                       std::to_string(bytes.size()) + " bytes");
  Features out;
  out.keypoints.reserve(n);
  out.descriptors.create(static_cast<int>(n), Features::kDescriptorBytes, CV_8U);
  const std::uint8_t* p = bytes.data() + 4;
  for (std::uint32_t i = 0; i < n; ++i, p += kRecordBytes) {
    cv::KeyPoint k(GetFloat(p), GetFloat(p + 4), GetFloat(p + 8), GetFloat(p + 12), GetFloat(p + 16),
                   static_cast<int>(GetU32(p + 20)));
    if (!std::isfinite(k.pt.x) || !std::isfinite(k.pt.y) || !std::isfinite(k.size))
      throw FeatureError("vision features: keypoint " + std::to_string(i) + " is not a finite point");
    out.keypoints.push_back(k);
    std::memcpy(out.descriptors.ptr<std::uint8_t>(static_cast<int>(i)), p + 24, Features::kDescriptorBytes);
  }
  return out;
}

namespace {

[[gnu::always_inline]] inline int Distance(const std::uint8_t* a, const std::uint8_t* b) {
  int bits = 0;
  for (int i = 0; i < Features::kDescriptorBytes; i += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    bits += std::popcount(x ^ y);
  }
  return bits;
}

// Chosen at run time rather than by the loader (an indirect function), which sanitizers do not survive.
bool HasPopcount() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") != 0;
  }();
  return has;
}

[[gnu::target("popcnt")]] int DistanceWithPopcount(const std::uint8_t* a, const std::uint8_t* b) {
  return Distance(a, b);
}

[[gnu::always_inline]] inline void DistancesInto(const std::uint8_t* a, const std::uint8_t* const* others,
                                                 int count, int* distances) {
  for (int i = 0; i < count; ++i) distances[i] = Distance(a, others[i]);
}

[[gnu::target("popcnt")]] void DistancesIntoWithPopcount(const std::uint8_t* a,
                                                         const std::uint8_t* const* others, int count,
                                                         int* distances) {
  DistancesInto(a, others, count, distances);
}

[[gnu::always_inline]] inline void MatchInto(std::vector<NearestTwo>& nearest, const cv::Mat& query,
                                             const cv::Mat& train) {
  constexpr int kFar = Features::kDescriptorBytes * 8 + 1;
  nearest.assign(static_cast<std::size_t>(query.rows), {});
  for (int q = 0; q < query.rows; ++q) {
    const std::uint8_t* a = query.ptr<std::uint8_t>(q);
    int best = kFar, second = kFar, index = -1;
    for (int t = 0; t < train.rows; ++t) {
      const int d = Distance(a, train.ptr<std::uint8_t>(t));
      if (d < best) {
        second = best;
        best = d;
        index = t;
      } else if (d < second) {
        second = d;
      }
    }
    nearest[static_cast<std::size_t>(q)] = {index, best, second};
  }
}

[[gnu::target("popcnt")]] void MatchIntoWithPopcount(std::vector<NearestTwo>& nearest, const cv::Mat& query,
                                                     const cv::Mat& train) {
  MatchInto(nearest, query, train);
}

}  // namespace

int DescriptorDistance(const std::uint8_t* a, const std::uint8_t* b) {
  return HasPopcount() ? DistanceWithPopcount(a, b) : Distance(a, b);
}

void DescriptorDistances(const std::uint8_t* a, const std::uint8_t* const* others, int count,
                         int* distances) {
  if (HasPopcount()) {
    DistancesIntoWithPopcount(a, others, count, distances);
  } else {
    DistancesInto(a, others, count, distances);
  }
}

std::vector<NearestTwo> MatchNearestTwo(const cv::Mat& query, const cv::Mat& train) {
  std::vector<NearestTwo> nearest;
  if (HasPopcount()) {
    MatchIntoWithPopcount(nearest, query, train);
  } else {
    MatchInto(nearest, query, train);
  }
  return nearest;
}

namespace {
// Work that does nothing: run once over the vision library's threads, it makes them start. It is not kept
// on the caller's stack: the pool hands work back in ways the thread checker cannot see, so it would take
// the caller's next use of that stack for a race with the pool's threads.
class NoWork final : public cv::ParallelLoopBody {
 public:
  void operator()(const cv::Range&) const override {}
};
}  // namespace

void PrepareParallelWork() {
  static const NoWork noWork;
  static std::once_flag once;
  std::call_once(once, [] { cv::parallel_for_(cv::Range(0, 64), noWork); });
}

cv::Mat GreyFromRgb(const std::uint8_t* rgb, int width, int height) {
  cv::Mat grey;
  if (width <= 0 || height <= 0) return grey;
  const cv::Mat view(height, width, CV_8UC3, const_cast<std::uint8_t*>(rgb));
  cv::cvtColor(view, grey, cv::COLOR_RGB2GRAY);
  return grey;
}

}  // namespace vision
