/*
 * Turns a motion tracking map and its world frame into one flat run of bytes, and such bytes back
 * into a map. Writing appends fields through a Writer in a fixed order; reading pulls them through
 * a Reader in the same order, so a change to one side needs the same change on the other. Reading
 * first parses and checks everything into locals, with failures thrown as MapFileError, and only
 * then locks the target and fills it. What a point is seen by is not stored with the point: it is
 * rebuilt from the point ids each keyframe lists.
 */
#include "platform/vision/odometry_map_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/vision/features.h"

namespace vision {

namespace {

constexpr char kMagic[8] = {'A', 'R', 'V', 'O', 'M', 'A', 'P', '\0'};
constexpr int kDescriptor = Features::kDescriptorBytes;
// Bytes each record takes at the least, so a count can be checked against the bytes left before any is read.
constexpr std::size_t kKeyframeBytes = 8 + 8 + 8 + 12 * 8 + 4 + 4 + 4;
// Counts a keypoint's three parts together, although the file keeps them in separate runs: 24
// bytes of position and level, the descriptor, then an 8-byte point id. One check of the keypoint
// count thus covers all three.
constexpr std::size_t kKeypointBytes = 6 * 4 + kDescriptor + 8;
constexpr std::size_t kPointBytes = 8 + 3 * 8 + kDescriptor + 8 + 4 + 4;
// Normal, offset and area, then support and the corner count. The corners themselves are not
// included, as a plane may have none; their count is checked on its own.
constexpr std::size_t kPlaneBytes = 5 * 8 + 4 + 4;
constexpr int kMaxLevel = 32;
constexpr std::uint32_t kMaxImageSide = 1 << 15;

class Writer {
 public:
  // Writes exactly sizeof(T) bytes, so the argument's type is the file's format. Callers cast
  // sizes and ints to a fixed width for this reason; changing a field's type in the map would
  // otherwise change the layout.
  template <class T>
  void Put(T v) {
    const auto at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &v, sizeof(T));
  }
  void PutBytes(const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); }
  std::vector<std::uint8_t> bytes;
};

// A cursor over bytes it does not own, which must outlive it. Each advance of at_ comes after Need
// has found enough bytes, so at_ stays within the span and Left() cannot wrap below zero.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  T Get(const char* what) {
    Need(sizeof(T), what);
    T v;
    std::memcpy(&v, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  double Finite(const char* what) {
    const double v = Get<double>(what);
    if (!std::isfinite(v)) Fail(std::string(what) + " is not a finite number");
    return v;
  }
  float FiniteFloat(const char* what) {
    const float v = Get<float>(what);
    if (!std::isfinite(v)) Fail(std::string(what) + " is not a finite number");
    return v;
  }
  // The pointer returned goes into the caller's bytes, not a copy, with no promise of alignment
  // for anything wider than a byte.
  const std::uint8_t* Take(std::size_t n, const char* what) {
    Need(n, what);
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }
  // A count of records of at least `recordBytes` each, no more than the bytes left can hold.
  std::uint32_t Count(std::size_t recordBytes, const char* what) {
    const auto n = Get<std::uint32_t>(what);
    // Divides the bytes left instead of multiplying the count, which could overflow. With 640
    // bytes left and records of 64, a count of 10 passes and 11 fails, before anything is sized by
    // it.
    if (recordBytes > 0 && n > Left() / recordBytes)
      Fail(std::string(what) + ": " + std::to_string(n) + " is more than the file holds");
    return n;
  }
  std::size_t Left() const { return bytes_.size() - at_; }
  // The byte named is the cursor's: just past a value that was read and rejected, but at the start
  // of an item that was cut short.
  [[noreturn]] void Fail(const std::string& why) const {
    throw MapFileError("map file: " + why + " (at byte " + std::to_string(at_) + ")");
  }

 private:
  void Need(std::size_t n, const char* what) const {
    if (Left() < n) Fail(std::string("cut short in ") + what);
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Goes by row and column instead of copying the matrix's memory, since Eigen stores matrices by
// column unless told otherwise.
void PutMatrix(Writer& w, const Eigen::Matrix3d& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) w.Put(m(r, c));
}

// An orthonormal matrix has determinant 1 or -1, so the sign alone tells a mirror apart: diag(1,
// 1, -1) passes the first test and fails the second. The 1e-6 leaves room for rounding.
Eigen::Matrix3d GetRotation(Reader& in, const char* what) {
  Eigen::Matrix3d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = in.Finite(what);
  // A rotation: orthonormal, not mirrored.
  if ((m * m.transpose() - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() > 1e-6 || m.determinant() < 0)
    in.Fail(std::string(what) + " is not a rotation");
  return m;
}

Eigen::Vector3d GetVector(Reader& in, const char* what) {
  const double x = in.Finite(what);
  const double y = in.Finite(what);
  const double z = in.Finite(what);
  return {x, y, z};
}

}  // namespace

std::vector<std::uint8_t> WriteMapFile(const OdometryMap& map, const MapWorld& world) {
  Writer w;
  // Held until the return, so keyframes, points and planes all come from one state of the map. The
  // caller must not hold the mutex already, as std::mutex cannot be locked twice by a thread.
  std::lock_guard<std::mutex> lock(map.Mutex());
  w.PutBytes(reinterpret_cast<const std::uint8_t*>(kMagic), sizeof(kMagic));
  w.Put(kMapFileVersion);
  w.Put(map.camera.fx);
  w.Put(map.camera.fy);
  w.Put(map.camera.cx);
  w.Put(map.camera.cy);
  PutMatrix(w, world.rotation);
  w.Put(world.scale);
  // Upright and metric together give 3, the largest value the reader accepts.
  w.Put(static_cast<std::uint32_t>((world.upright ? 1u : 0u) | (world.metric ? 2u : 0u)));
  w.Put(world.floorPlane);
  w.Put(world.floorKeyframe);
  w.Put(world.floorHeight);
  w.Put(static_cast<std::uint32_t>(map.Keyframes().size()));
  for (const auto& [id, k] : map.Keyframes()) {
    w.Put(k->id);
    w.Put(k->frame);
    w.Put(k->seconds);
    PutMatrix(w, k->worldToCamera.r);
    for (int i = 0; i < 3; ++i) w.Put(k->worldToCamera.t[i]);
    w.Put(static_cast<std::uint32_t>(k->features.imageSize.width));
    w.Put(static_cast<std::uint32_t>(k->features.imageSize.height));
    // The only count stored for keypoints, descriptor rows and point ids. The reader uses it for
    // all three, so the keyframe must have as many rows and points as keypoints, or everything
    // after them is read out of step.
    w.Put(static_cast<std::uint32_t>(k->features.keypoints.size()));
    for (const cv::KeyPoint& p : k->features.keypoints) {
      w.Put(p.pt.x);
      w.Put(p.pt.y);
      w.Put(p.size);
      w.Put(p.angle);
      w.Put(p.response);
      w.Put(static_cast<std::int32_t>(p.octave));
    }
    // Taken row by row, so a matrix with padding between its rows is written without it.
    for (int i = 0; i < k->features.descriptors.rows; ++i)
      w.PutBytes(k->features.descriptors.ptr(i), kDescriptor);
    for (std::int64_t p : k->points) w.Put(p);
  }
  w.Put(static_cast<std::uint32_t>(map.Points().size()));
  for (const auto& [id, p] : map.Points()) {
    w.Put(p.id);
    for (int i = 0; i < 3; ++i) w.Put(p.position[i]);
    w.PutBytes(p.descriptor.ptr(), kDescriptor);
    w.Put(p.firstKeyframe);
    // A negative count would turn into a huge unsigned number, so it is written as 0.
    w.Put(static_cast<std::uint32_t>(std::max(0, p.visible)));
    w.Put(static_cast<std::uint32_t>(std::max(0, p.found)));
  }
  w.Put(static_cast<std::uint32_t>(map.planes.size()));
  for (const MapPlane& plane : map.planes) {
    for (int i = 0; i < 3; ++i) w.Put(plane.normal[i]);
    w.Put(plane.offset);
    w.Put(plane.area);
    w.Put(static_cast<std::uint32_t>(std::max(0, plane.support)));
    w.Put(static_cast<std::uint32_t>(plane.outline.size()));
    for (const Eigen::Vector3d& c : plane.outline)
      for (int i = 0; i < 3; ++i) w.Put(c[i]);
  }
  // A member of a local is not moved by a plain return; without std::move the whole buffer would
  // be copied.
  return std::move(w.bytes);
}

void ReadMapFile(std::span<const std::uint8_t> bytes, OdometryMap& into, MapWorld& world) {
  Reader in(bytes);
  if (std::memcmp(in.Take(sizeof(kMagic), "the file's mark"), kMagic, sizeof(kMagic)) != 0)
    in.Fail("not a motion tracking map");
  // Checked before any other field, since the layout of what follows depends on it.
  const auto version = in.Get<std::uint32_t>("the version");
  if (version != kMapFileVersion)
    in.Fail("version " + std::to_string(version) + " is not one this build reads (" +
            std::to_string(kMapFileVersion) + ")");
  Intrinsics camera;
  camera.fx = in.Finite("the camera");
  camera.fy = in.Finite("the camera");
  camera.cx = in.Finite("the camera");
  camera.cy = in.Finite("the camera");
  if (!(camera.fx > 0 && camera.fy > 0)) in.Fail("the camera's focal lengths are not positive");
  MapWorld w;
  w.rotation = GetRotation(in, "the world's rotation");
  w.scale = in.Finite("the world's scale");
  if (!(w.scale > 0)) in.Fail("the world's scale is not positive");
  const auto flags = in.Get<std::uint32_t>("the world's flags");
  if (flags > 3) in.Fail("unknown world flags");
  w.upright = (flags & 1) != 0;
  w.metric = (flags & 2) != 0;
  // The two floor indices can only be checked once the planes and keyframe ids are known, so that
  // waits until the end of the file.
  w.floorPlane = in.Get<std::int64_t>("the floor");
  w.floorKeyframe = in.Get<std::int64_t>("the floor");
  w.floorHeight = in.Finite("the floor's height");
  if (w.floorHeight < 0) in.Fail("the floor's height is negative");

  std::vector<std::unique_ptr<Keyframe>> keyframes;
  std::set<std::int64_t> keyframeIds;
  const std::uint32_t keyframeCount = in.Count(kKeyframeBytes, "the keyframe count");
  for (std::uint32_t n = 0; n < keyframeCount; ++n) {
    auto k = std::make_unique<Keyframe>();
    k->id = in.Get<std::int64_t>("a keyframe");
    // A negative id stops the test before the insert. The set also serves later to check the
    // floor's keyframe.
    if (k->id < 0 || !keyframeIds.insert(k->id).second)
      in.Fail("keyframe id " + std::to_string(k->id) + " is repeated or negative");
    k->frame = in.Get<std::int64_t>("a keyframe");
    k->seconds = in.Finite("a keyframe's time");
    k->worldToCamera.r = GetRotation(in, "a keyframe's rotation");
    k->worldToCamera.t = GetVector(in, "a keyframe's position");
    const auto width = in.Get<std::uint32_t>("a keyframe's image size");
    const auto height = in.Get<std::uint32_t>("a keyframe's image size");
    // The upper bound also keeps both sides well within an int for the casts below.
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
      in.Fail("a keyframe's image size is out of range");
    k->features.imageSize = cv::Size(static_cast<int>(width), static_cast<int>(height));
    const std::uint32_t keypoints = in.Count(kKeypointBytes, "a keyframe's keypoint count");
    k->features.keypoints.resize(keypoints);
    for (cv::KeyPoint& p : k->features.keypoints) {
      p.pt.x = in.FiniteFloat("a keypoint");
      p.pt.y = in.FiniteFloat("a keypoint");
      p.size = in.FiniteFloat("a keypoint");
      p.angle = in.FiniteFloat("a keypoint");
      p.response = in.FiniteFloat("a keypoint");
      p.octave = in.Get<std::int32_t>("a keypoint");
      if (p.octave < 0 || p.octave >= kMaxLevel) in.Fail("a keypoint's level is out of range");
      // Slightly wider than the image: at a width of 640, x may run from -1 to 640 inclusive.
      if (p.pt.x < -1 || p.pt.y < -1 || p.pt.x > static_cast<float>(width) ||
          p.pt.y > static_cast<float>(height))
        in.Fail("a keypoint lies outside its image");
    }
    k->features.descriptors = cv::Mat(static_cast<int>(keypoints), kDescriptor, CV_8U);
    if (keypoints > 0)
      std::memcpy(k->features.descriptors.ptr(),
                  in.Take(static_cast<std::size_t>(keypoints) * kDescriptor, "descriptors"),
                  static_cast<std::size_t>(keypoints) * kDescriptor);
    k->points.resize(keypoints);
    for (std::int64_t& p : k->points) {
      // Only the range is checked here, as the points come after the keyframes in the file;
      // whether the point exists is tested once they are read.
      p = in.Get<std::int64_t>("a keypoint's point");
      if (p < -1) in.Fail("a keypoint's point id is negative");
    }
    // The grid is not in the file. It is built from the keypoints and image size, so both must be
    // set by now.
    k->features.BuildGrid();
    keyframes.push_back(std::move(k));
  }
  std::map<std::int64_t, MapPoint> points;
  const std::uint32_t pointCount = in.Count(kPointBytes, "the point count");
  for (std::uint32_t n = 0; n < pointCount; ++n) {
    MapPoint p;
    p.id = in.Get<std::int64_t>("a point");
    if (p.id < 0 || points.count(p.id))
      in.Fail("point id " + std::to_string(p.id) + " is repeated or negative");
    p.position = GetVector(in, "a point's position");
    p.descriptor = cv::Mat(1, kDescriptor, CV_8U);
    std::memcpy(p.descriptor.ptr(), in.Take(kDescriptor, "a point's descriptor"), kDescriptor);
    p.firstKeyframe = in.Get<std::int64_t>("a point");
    // Capped at 2^30 so the value fits an int with room to count on: 3000000000 becomes
    // 1073741824.
    p.visible = static_cast<int>(std::min<std::uint32_t>(in.Get<std::uint32_t>("a point"), 1u << 30));
    p.found = static_cast<int>(std::min<std::uint32_t>(in.Get<std::uint32_t>("a point"), 1u << 30));
    const std::int64_t id = p.id;
    points.emplace(id, std::move(p));
  }
  // Every keypoint's point must be one of the file's, and a point is seen once a keyframe at most.
  for (const auto& k : keyframes) {
    std::set<std::int64_t> seen;
    for (std::int64_t p : k->points) {
      if (p < 0) continue;
      if (!points.count(p))
        in.Fail("keyframe " + std::to_string(k->id) + " names point " + std::to_string(p) +
                ", which the file lacks");
      // A point's observations hold one keypoint index per keyframe id, so a second sighting in
      // the same keyframe has no place to go.
      if (!seen.insert(p).second)
        in.Fail("keyframe " + std::to_string(k->id) + " sees point " + std::to_string(p) + " twice");
    }
  }
  std::vector<MapPlane> planes;
  const std::uint32_t planeCount = in.Count(kPlaneBytes, "the plane count");
  for (std::uint32_t n = 0; n < planeCount; ++n) {
    MapPlane plane;
    plane.normal = GetVector(in, "a plane's normal");
    if (std::abs(plane.normal.norm() - 1) > 1e-6) in.Fail("a plane's normal is not a unit vector");
    plane.offset = in.Finite("a plane's offset");
    plane.area = in.Finite("a plane's area");
    if (plane.area < 0) in.Fail("a plane's area is negative");
    plane.support = static_cast<int>(std::min<std::uint32_t>(in.Get<std::uint32_t>("a plane"), 1u << 30));
    const std::uint32_t corners = in.Count(3 * 8, "a plane's corner count");
    for (std::uint32_t c = 0; c < corners; ++c) plane.outline.push_back(GetVector(in, "a plane's corner"));
    planes.push_back(std::move(plane));
  }
  if (in.Left() != 0) in.Fail(std::to_string(in.Left()) + " bytes follow the map");
  // The size is cast to signed so that -1, meaning no floor, does not compare as a huge unsigned
  // number. With two planes, -1, 0 and 1 pass.
  if (w.floorPlane < -1 || w.floorPlane >= static_cast<std::int64_t>(planes.size()))
    in.Fail("the floor names plane " + std::to_string(w.floorPlane) + ", which the file lacks");
  if (w.floorKeyframe != -1 && !keyframeIds.count(w.floorKeyframe))
    in.Fail("the floor names keyframe " + std::to_string(w.floorKeyframe) + ", which the file lacks");

  // Sound: the map is replaced.
  std::lock_guard<std::mutex> lock(into.Mutex());
  // Comes after the last check that can call Fail, which is what leaves the old map in place for a
  // rejected file.
  into.Clear();
  into.camera = camera;
  std::int64_t nextKeyframe = 0, nextPoint = 0;
  for (auto& [id, p] : points) {
    // Ends one above the largest id: points 3 and 7 give 8. Points dropped below as unseen still
    // count, so their ids are not handed out again.
    nextPoint = std::max(nextPoint, id + 1);
    // Points go in before the keyframes, because the observations added with each keyframe refer
    // to them.
    into.AddPoint(std::move(p));
  }
  for (auto& k : keyframes) {
    nextKeyframe = std::max(nextKeyframe, k->id + 1);
    // The links are set aside and blanked to -1, then made again through AddObservation, so that
    // the keyframe's list and the point's observations are filled together.
    const std::vector<std::int64_t> seen = k->points;
    std::fill(k->points.begin(), k->points.end(), -1);
    // Copied out because k is null once it has been moved into the map.
    const std::int64_t id = k->id;
    into.AddKeyframe(std::move(k));
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i] >= 0) into.AddObservation(seen[i], id, static_cast<int>(i));
    }
  }
  // Points no keyframe sees are of no use.
  std::vector<std::int64_t> unseen;
  // Ids are gathered first and removed afterwards, since erasing from the map during this loop
  // would invalidate its iterator.
  for (const auto& [id, p] : into.Points()) {
    if (p.observations.empty()) unseen.push_back(id);
  }
  for (std::int64_t id : unseen) into.RemovePoint(id);
  into.planes = std::move(planes);
  // Without this, new keyframes and points could be given ids that the loaded ones already use. An
  // empty map starts again from 0.
  into.ContinueIds(nextKeyframe, nextPoint);
  world = w;
}

}  // namespace vision
