#include "platform/ar/sim/device_simulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ar/ar_system.h"
#include "platform/engine/engine.h"

namespace ar::sim {

namespace {
constexpr float kNearest = 0.01f;
// A picture seen more obliquely than this (about 80 degrees off its normal) is not tracked.
constexpr float kMinimumFacing = 0.17f;

float TanHalf(float degrees) {
  return std::tan(glm::radians(degrees) * 0.5f);
}
}  // namespace

DeviceSimulator& DeviceSimulator::Install(engine::Engine& engine) {
  auto simulator = std::make_unique<DeviceSimulator>();
  DeviceSimulator& ref = *simulator;
  ArSystem::Of(engine).SetDevice(std::move(simulator));
  return ref;
}

void DeviceSimulator::SetCameraPose(const Pose& pose) {
  cameraPose_ = pose;
  path_.clear();
}

void DeviceSimulator::SetCameraPath(std::vector<Pose> path) {
  path_ = std::move(path);
  pathIndex_ = 0;
}

void DeviceSimulator::SetImageSize(int width, int height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("SetImageSize: the camera image needs a positive size");
  imageWidth_ = width;
  imageHeight_ = height;
}

void DeviceSimulator::SetCameraFieldOfView(float degrees) {
  if (!(degrees > 0 && degrees < 180))
    throw std::invalid_argument("SetCameraFieldOfView: takes (0, 180) degrees");
  cameraFieldOfView_ = degrees;
}

void DeviceSimulator::PlacePicture(const std::string& name, const Pose& pose) {
  placed_[name] = pose;
}

void DeviceSimulator::RemovePicture(const std::string& name) {
  placed_.erase(name);
}

void DeviceSimulator::Show(const std::string& name) {
  if (!IsShown(name)) shown_.push_back(name);
}

void DeviceSimulator::Hide(const std::string& name) {
  std::erase(shown_, name);
}

bool DeviceSimulator::IsShown(const std::string& name) const {
  return std::find(shown_.begin(), shown_.end(), name) != shown_.end();
}

void DeviceSimulator::BeginFrame(std::int64_t frameIndex, const ViewInfo& view) {
  frameIndex_ = frameIndex;
  view_ = view;
  started_ = true;
  if (!path_.empty()) {
    cameraPose_ = path_[std::min(pathIndex_, path_.size() - 1)];
    ++pathIndex_;
  }
  trackedNames_.clear();
  visible_.clear();
}

std::optional<CameraParameters> DeviceSimulator::Camera() const {
  if (!started_) return std::nullopt;
  CameraParameters p;
  p.imageSize = engine::Vector2(static_cast<float>(imageWidth_), static_cast<float>(imageHeight_));
  const float focal = static_cast<float>(imageHeight_) * 0.5f / TanHalf(cameraFieldOfView_);
  p.focalLength = engine::Vector2(focal, focal);
  p.principalPoint = p.imageSize * 0.5f;
  return p;
}

std::optional<Pose> DeviceSimulator::PictureWorldPose(const std::string& name, float width) const {
  if (IsShown(name)) {
    const float tanH = TanHalf(view_.fieldOfView) * view_.aspect;
    const float distance = width / std::max(tanH, 1e-4f);
    const engine::Quaternion facing =
        cameraPose_.rotation * glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
    return Pose{cameraPose_.Apply(engine::Vector3(0, 0, distance)), facing};
  }
  auto it = placed_.find(name);
  if (it == placed_.end()) return std::nullopt;
  return it->second;
}

bool DeviceSimulator::CanSee(const Pose& pose, float width) const {
  const Pose toCamera = cameraPose_.Inverse();
  const engine::Vector3 local = toCamera.Apply(pose.position);
  if (local.z <= kNearest) return false;
  const float tanV = TanHalf(view_.fieldOfView);
  const float tanH = tanV * view_.aspect;
  if (std::abs(local.x / local.z) > tanH || std::abs(local.y / local.z) > tanV) return false;
  const engine::Vector3 normal = pose.rotation * engine::Vector3(0, 1, 0);
  const engine::Vector3 towardCamera = glm::normalize(cameraPose_.position - pose.position);
  if (glm::dot(normal, towardCamera) < kMinimumFacing) return false;
  const float focal = static_cast<float>(imageHeight_) * 0.5f / TanHalf(cameraFieldOfView_);
  return focal * width / local.z >= minimumPixelWidth_;
}

bool DeviceSimulator::PictureInView(const std::string& name, float width) const {
  const std::optional<Pose> pose = PictureWorldPose(name, width);
  return pose && (IsShown(name) || CanSee(*pose, width));
}

std::optional<Pose> DeviceSimulator::TrackTarget(const TargetQuery& query) {
  if (!query.target || query.target->Disposed()) return std::nullopt;
  const std::optional<Pose> pose = PictureWorldPose(query.sourceName, query.physicalWidth);
  if (!pose) return std::nullopt;
  if (!IsShown(query.sourceName) && !CanSee(*pose, query.physicalWidth)) return std::nullopt;
  trackedNames_.push_back(query.sourceName);
  visible_.push_back({query.target, *pose, query.physicalWidth});
  return pose;
}

std::vector<engine::Vector3> DeviceSimulator::RayHitHorizontalPlanes(engine::Vector3 origin,
                                                                     engine::Vector3 direction) const {
  std::vector<std::pair<float, engine::Vector3>> hits;
  for (float height : planes_) {
    if (std::abs(direction.y) < 1e-6f) continue;
    const float t = (height - origin.y) / direction.y;
    if (t > 0) hits.emplace_back(t, origin + direction * t);
  }
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<engine::Vector3> points;
  for (const auto& hit : hits) points.push_back(hit.second);
  return points;
}

Image DeviceSimulator::CameraImage() const {
  Image image;
  DrawCameraImage(image);
  return image;
}

void DeviceSimulator::DrawCameraImage(Image& image) const {
  if (background_.Width() != imageWidth_ || background_.Height() != imageHeight_ ||
      backgroundGrey_ != backgroundDrawn_) {
    background_ = Image(imageWidth_, imageHeight_);
    const std::size_t rowBytes = static_cast<std::size_t>(imageWidth_) * 3;
    for (int y = 0; y < imageHeight_; ++y) {
      const auto shade = static_cast<std::uint8_t>(backgroundGrey_ + (y * 32) / imageHeight_);
      std::memset(background_.Pixel(0, y), shade, rowBytes);
    }
    backgroundDrawn_ = backgroundGrey_;
  }
  image = background_;
  const float focal = static_cast<float>(imageHeight_) * 0.5f / TanHalf(cameraFieldOfView_);
  const float cx = static_cast<float>(imageWidth_) * 0.5f;
  const float cy = static_cast<float>(imageHeight_) * 0.5f;
  const Pose toCamera = cameraPose_.Inverse();
  // Drawn back to front, each over the pixels its corners span, so the nearest picture ends on top.
  struct Drawn {
    std::shared_ptr<const Target> target;
    Pose toPicture;
    float width;
    float height;
    float depth;
  };
  std::vector<Drawn> drawn;
  for (const Visible& v : visible_) {
    auto target = v.target.lock();
    if (!target || target->Picture().Empty()) continue;
    drawn.push_back({target, v.pose.Inverse(), v.width, v.width / target->AspectRatio(),
                     toCamera.Apply(v.pose.position).z});
  }
  std::sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.depth > b.depth; });
  for (const Drawn& d : drawn) {
    // The pixels the picture can cover: its corners projected, or the whole image when one is behind.
    int x0 = 0, y0 = 0, x1 = imageWidth_, y1 = imageHeight_;
    const Pose toWorld = d.toPicture.Inverse();
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    bool allInFront = true;
    for (float sx : {-0.5f, 0.5f}) {
      for (float sz : {-0.5f, 0.5f}) {
        const engine::Vector3 c =
            toCamera.Apply(toWorld.Apply(engine::Vector3(sx * d.width, 0, sz * d.height)));
        if (c.z <= kNearest) {
          allInFront = false;
          continue;
        }
        const float px = cx + focal * c.x / c.z;
        const float py = cy - focal * c.y / c.z;
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
      }
    }
    if (allInFront) {
      x0 = std::clamp(static_cast<int>(std::floor(minX)), 0, imageWidth_);
      x1 = std::clamp(static_cast<int>(std::ceil(maxX)) + 1, 0, imageWidth_);
      y0 = std::clamp(static_cast<int>(std::floor(minY)), 0, imageHeight_);
      y1 = std::clamp(static_cast<int>(std::ceil(maxY)) + 1, 0, imageHeight_);
    }
    const engine::Vector3 origin = d.toPicture.Apply(cameraPose_.position);
    const Image& picture = d.target->Picture();
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const engine::Vector3 local((static_cast<float>(x) + 0.5f - cx) / focal,
                                    (cy - static_cast<float>(y) - 0.5f) / focal, 1);
        // In the picture's frame the picture is the plane y = 0.
        const engine::Vector3 dir = d.toPicture.rotation * (cameraPose_.rotation * local);
        if (std::abs(dir.y) < 1e-6f) continue;
        const float t = -origin.y / dir.y;
        if (t <= 0) continue;
        const engine::Vector3 hit = origin + dir * t;
        const float u = hit.x / d.width + 0.5f;
        const float v = 0.5f - hit.z / d.height;
        if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
        const std::uint8_t* source =
            picture.Pixel(static_cast<int>(u * static_cast<float>(picture.Width())),
                          static_cast<int>(v * static_cast<float>(picture.Height())));
        std::uint8_t* pixel = image.Pixel(x, y);
        pixel[0] = source[0];
        pixel[1] = source[1];
        pixel[2] = source[2];
      }
    }
  }
}

}  // namespace ar::sim
