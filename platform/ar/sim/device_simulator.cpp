/*
 * Simulates an AR device: it holds a camera pose, knows where pictures are, answers tracking
 * queries and draws what the camera would see. BeginFrame comes first in each frame; it advances
 * the feed, motion tracking or camera path and clears visible_. TrackTarget and LookFor then fill
 * visible_, and drawing paints just the pictures listed there over the background. With a feed,
 * its pictures replace the drawn image and targets are not located. The const drawing methods
 * write shared caches and scratch buffers, so draws of one simulator must not overlap.
 */
#include "platform/ar/sim/device_simulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "platform/ar/ar_system.h"
#include "platform/ar/image_convert.h"
#include "platform/assets/image_codec.h"
#include "platform/engine/engine.h"

namespace ar::sim {

namespace {
// Smallest depth in front of the camera, in camera space, at which a point is still projected. It
// keeps the divisions by z away from zero and from points behind the camera.
constexpr float kNearest = 0.01f;
// A picture seen more obliquely than this (about 80 degrees off its normal) is not tracked.
constexpr float kMinimumFacing = 0.17f;

float TanHalf(float degrees) {
  return std::tan(glm::radians(degrees) * 0.5f);
}
}  // namespace

// The AR system takes ownership, so the returned reference is good only while that system keeps
// this device. A simulator made without Install has no engine, which the other methods allow for.
DeviceSimulator& DeviceSimulator::Install(engine::Engine& engine) {
  auto simulator = std::make_unique<DeviceSimulator>();
  DeviceSimulator& ref = *simulator;
  ref.engine_ = &engine;
  // Its own pictures are made now, at the module's start, rather than on the first camera frame.
  ref.DrawBackground(ref.drawn_);
  ArSystem::Of(engine).SetDevice(std::move(simulator));
  return ref;
}

void DeviceSimulator::SetCameraPose(const Pose& pose) {
  cameraPose_ = pose;
  // A path left in place would overwrite this pose at the next BeginFrame.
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
  // DrawIfChanged compares only poses and pictures, so a change of size or field of view has to
  // ask for a new drawing itself.
  redraw_ = true;
}

void DeviceSimulator::SetCameraFieldOfView(float degrees) {
  // Written as a negated range so that NaN is refused too, since each comparison with NaN is
  // false.
  if (!(degrees > 0 && degrees < 180))
    throw std::invalid_argument("SetCameraFieldOfView: takes (0, 180) degrees");
  cameraFieldOfView_ = degrees;
  redraw_ = true;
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

void DeviceSimulator::SetCameraFeed(std::unique_ptr<CameraFeed> feed, float fieldOfViewDegrees,
                                    bool stopAtEnd) {
  // Comes first because it throws on a bad angle, which then leaves the previous feed in place.
  SetCameraFieldOfView(fieldOfViewDegrees);
  feed_ = std::move(feed);
  feedPicture_ = Image();
  feedEnded_ = false;
  // The feed's clock starts at the first BeginFrame that reads it, not here, so time spent before
  // that frame does not skip the start of a video.
  feedStart_.reset();
  stopAtFeedEnd_ = stopAtEnd;
}

void DeviceSimulator::SetRoomScene(const RoomScene& scene) {
  SetRoom(std::make_shared<const TexturedRoom>(scene.room));
  SetImageSize(scene.width, scene.height);
  SetCameraFieldOfView(scene.fieldOfView);
  CameraEffects effects;
  effects.noise = scene.noise;
  effects.blur = scene.blur;
  effects.jpegQuality = scene.jpegQuality;
  SetCameraEffects(std::move(effects));
  // BeginFrame uses up one pose per frame, so sampling at the scene's frame rate plays the path at
  // its own speed when frames come at that rate.
  SetCameraPath(SamplePath(scene.path, scene.framesPerSecond));
}

void DeviceSimulator::SetCameraMotion(std::unique_ptr<CameraMotionTracking> motion) {
  motion_ = std::move(motion);
  motionState_ = CameraMotion{};
  // Zero is the feed's count before its first picture, so a new tracker is offered the current
  // picture even when an earlier tracker already had it.
  offeredPicture_ = 0;
  if (engine_) engine_->Service<CameraMotionWait>().tracking = motion_;
}

// The order matters: the feed is read first so that motion tracking is offered this frame's
// picture, and the resulting pose is set before anything asks where a picture is. The lists are
// cleared last, ready for this frame's queries.
void DeviceSimulator::BeginFrame(std::int64_t frameIndex, const ViewInfo& view) {
  frameIndex_ = frameIndex;
  if (feed_ && !feedEnded_) {
    // Engines step by their clock; without one (a bare simulator) frames come 60 a second.
    const double now = engine_ != nullptr ? engine_->Time().time : static_cast<double>(frameIndex) / 60.0;
    if (!feedStart_) feedStart_ = now;
    if (feed_->Read(feedPicture_, now - *feedStart_)) {
      // The image size follows the feed, and Camera derives its focal length and principal point
      // from that size.
      imageWidth_ = feedPicture_.Width();
      imageHeight_ = feedPicture_.Height();
    } else {
      feedEnded_ = true;
      if (stopAtFeedEnd_) feedPicture_ = Image();
      if (engine_) {
        engine_->GetLog().Warning("camera video " + feed_->Name() + " ended" +
                                  (stopAtFeedEnd_ ? ": the camera stops" : ": its last frame stays"));
      }
    }
  }
  if (motion_ && feed_) {
    const double now = engine_ != nullptr ? engine_->Time().time : static_cast<double>(frameIndex) / 60.0;
    // offeredPicture_ moves on only when Offer accepts, so a refused picture is offered again next
    // frame unless a newer one has taken its place.
    if (!feedPicture_.Empty() && feed_->PicturesShown() != offeredPicture_ &&
        motion_->Offer(feedPicture_, now - feedStart_.value_or(now))) {
      offeredPicture_ = feed_->PicturesShown();
    }
    motionState_ = motion_->Latest();
    status_ = motionState_.status;
    // While tracking has no pose, the camera stays at its last one.
    if (motionState_.pose) cameraPose_ = *motionState_.pose;
  }
  view_ = view;
  started_ = true;
  if (!path_.empty() && !(motion_ && feed_)) {
    // The index runs on past the end, and the camera rests at the path's last pose.
    cameraPose_ = path_[std::min(pathIndex_, path_.size() - 1)];
    ++pathIndex_;
  }
  trackedNames_.clear();
  visible_.clear();
}

std::optional<CameraParameters> DeviceSimulator::Camera() const {
  if (!started_) return std::nullopt;
  // A feed that has delivered nothing yet, or was told to stop at its end, has an empty picture
  // and so counts as no camera.
  if (feed_ && feedPicture_.Empty()) return std::nullopt;
  CameraParameters p;
  p.imageSize = engine::Vector2(static_cast<float>(imageWidth_), static_cast<float>(imageHeight_));
  // The field of view is vertical, and one focal length serves both axes because pixels are
  // square. An image 480 high with 60 degrees gives 240 / 0.577, about 416 pixels.
  const float focal = static_cast<float>(imageHeight_) * 0.5f / TanHalf(cameraFieldOfView_);
  p.focalLength = engine::Vector2(focal, focal);
  p.principalPoint = p.imageSize * 0.5f;
  return p;
}

// A shown picture hangs in front of the camera and moves with it, which takes precedence over a
// place given by PlacePicture. Other names give their placed pose, or nothing.
std::optional<Pose> DeviceSimulator::PictureWorldPose(const std::string& name, float width) const {
  if (IsShown(name)) {
    const float tanH = TanHalf(view_.fieldOfView) * view_.aspect;
    // The view is 2 * distance * tanH wide, so the picture spans half of it. With width 0.1 and
    // tanH 0.5 the distance is 0.2, where the view is 0.2 wide.
    const float distance = width / std::max(tanH, 1e-4f);
    // The quarter turn about x points the picture's normal, its +Y, back at the camera and its +Z
    // up the view.
    const engine::Quaternion facing =
        cameraPose_.rotation * glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
    return Pose{cameraPose_.Apply(engine::Vector3(0, 0, distance)), facing};
  }
  auto it = placed_.find(name);
  if (it == placed_.end()) return std::nullopt;
  return it->second;
}

// Judges by the picture's centre alone: in front of the camera, inside the view, turned towards
// the camera enough, and wide enough in pixels. The bounds come from the view being rendered, the
// pixel width from the device camera's own field of view.
bool DeviceSimulator::CanSee(const Pose& pose, float width) const {
  const Pose toCamera = cameraPose_.Inverse();
  const engine::Vector3 local = toCamera.Apply(pose.position);
  if (local.z <= kNearest) return false;
  const float tanV = TanHalf(view_.fieldOfView);
  const float tanH = tanV * view_.aspect;
  if (std::abs(local.x / local.z) > tanH || std::abs(local.y / local.z) > tanV) return false;
  const engine::Vector3 normal = pose.rotation * engine::Vector3(0, 1, 0);
  // The depth test above already ruled out a zero distance, which normalize could not handle.
  const engine::Vector3 towardCamera = glm::normalize(cameraPose_.position - pose.position);
  if (glm::dot(normal, towardCamera) < kMinimumFacing) return false;
  const float focal = static_cast<float>(imageHeight_) * 0.5f / TanHalf(cameraFieldOfView_);
  // With a focal length of 416 pixels, a picture 0.1 wide at depth 1 covers about 42 pixels. Slant
  // is not counted here.
  return focal * width / local.z >= minimumPixelWidth_;
}

bool DeviceSimulator::PictureInView(const std::string& name, float width) const {
  const std::optional<Pose> pose = PictureWorldPose(name, width);
  return pose && (IsShown(name) || CanSee(*pose, width));
}

// Besides answering, a successful query enters the picture into visible_, which is what makes it
// appear in the camera image. trackedNames_ gains a name per success, while visible_ holds a name
// once, with the width of the first query.
std::optional<Pose> DeviceSimulator::TrackTarget(const TargetQuery& query) {
  // A real camera's pictures come with no knowledge of where anything is.
  if (feed_ || !query.target || query.target->Disposed()) return std::nullopt;
  const std::optional<Pose> pose = PictureWorldPose(query.sourceName, query.physicalWidth);
  if (!pose) return std::nullopt;
  if (!IsShown(query.sourceName) && !CanSee(*pose, query.physicalWidth)) return std::nullopt;
  trackedNames_.push_back(query.sourceName);
  const bool known = std::any_of(visible_.begin(), visible_.end(),
                                 [&](const Visible& v) { return v.name == query.sourceName; });
  if (!known) visible_.push_back({query.sourceName, query.target, query.physicalWidth});
  return pose;
}

// Enters the pictures without testing whether they can be seen, so visible_ lists candidates for
// drawing. Those without a pose are left out in CollectInCamera, and DrawPicture clips the rest to
// the image.
void DeviceSimulator::LookFor(const std::vector<TargetQuery>& queries) {
  for (const TargetQuery& q : queries) {
    if (!q.target || q.target->Disposed()) continue;
    const bool known = std::any_of(visible_.begin(), visible_.end(),
                                   [&](const Visible& v) { return v.name == q.sourceName; });
    if (!known) visible_.push_back({q.sourceName, q.target, q.physicalWidth});
  }
}

// Projects the corners in the order top left, top right, bottom right, bottom left of the
// picture's face. It needs the name in this frame's visible_, and gives nothing when even one
// corner is too near or behind the camera.
std::optional<std::array<engine::Vector2, 4>> DeviceSimulator::TrueCorners(const std::string& name) const {
  if (feed_) return std::nullopt;
  for (const Visible& v : visible_) {
    if (v.name != name) continue;
    auto target = v.target.lock();
    const std::optional<Pose> pose = PictureWorldPose(name, v.width);
    if (!target || !pose || target->AspectRatio() <= 0) return std::nullopt;
    const float height = v.width / target->AspectRatio();
    const float focal = static_cast<float>(imageHeight_) * 0.5f / TanHalf(cameraFieldOfView_);
    const Pose toCamera = cameraPose_.Inverse();
    std::array<engine::Vector2, 4> corners;
    const engine::Vector3 local[4] = {{-0.5f * v.width, 0, 0.5f * height},
                                      {0.5f * v.width, 0, 0.5f * height},
                                      {0.5f * v.width, 0, -0.5f * height},
                                      {-0.5f * v.width, 0, -0.5f * height}};
    for (int i = 0; i < 4; ++i) {
      const engine::Vector3 c = toCamera.Apply(pose->Apply(local[i]));
      if (c.z <= kNearest) return std::nullopt;
      corners[static_cast<std::size_t>(i)] = {static_cast<float>(imageWidth_) * 0.5f + focal * c.x / c.z,
                                              static_cast<float>(imageHeight_) * 0.5f - focal * c.y / c.z};
    }
    return corners;
  }
  return std::nullopt;
}

std::vector<engine::Vector3> DeviceSimulator::RayHitHorizontalPlanes(engine::Vector3 origin,
                                                                     engine::Vector3 direction) const {
  std::vector<std::pair<float, engine::Vector3>> hits;
  for (float height : motion_&& feed_ ? motionState_.planeHeights : planes_) {
    if (std::abs(direction.y) < 1e-6f) continue;
    // The factor counts lengths of `direction`, which need not be a unit vector. From height 1.5
    // with direction.y -0.5, a plane at 0 is hit at 3. Rays almost parallel to the planes were
    // skipped above to keep this division finite, and hits behind the origin are dropped below.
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

// Levels are kept per target and dropped once the target is gone. A later call may erase or add
// entries, so use the returned reference before calling again. The levels are built once, so a
// change to a target's picture afterwards would not show in them.
const std::vector<Image>& DeviceSimulator::MipmapsOf(const std::shared_ptr<const Target>& target) const {
  std::erase_if(mipmaps_, [](const Mipmaps& m) { return m.target.expired(); });
  for (const Mipmaps& m : mipmaps_) {
    if (m.target.lock() == target) return m.levels;
  }
  // Each level halves the one before by averaging 2x2 pixels, down to a few pixels.
  Mipmaps m{target, {target->Picture()}};
  // A 100x60 picture gives 50x30, 25x15 and 12x7, then stops because 7 is below 8. The last row or
  // column of an odd size is left out, and the 2 added to each sum rounds to nearest.
  while (m.levels.back().Width() >= 8 && m.levels.back().Height() >= 8) {
    const Image& from = m.levels.back();
    Image half(from.Width() / 2, from.Height() / 2);
    for (int y = 0; y < half.Height(); ++y) {
      for (int x = 0; x < half.Width(); ++x) {
        const std::uint8_t* a = from.Pixel(2 * x, 2 * y);
        const std::uint8_t* b = from.Pixel(2 * x + 1, 2 * y);
        const std::uint8_t* c = from.Pixel(2 * x, 2 * y + 1);
        const std::uint8_t* d = from.Pixel(2 * x + 1, 2 * y + 1);
        std::uint8_t* out = half.Pixel(x, y);
        for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((a[k] + b[k] + c[k] + d[k] + 2) / 4);
      }
    }
    m.levels.push_back(std::move(half));
  }
  mipmaps_.push_back(std::move(m));
  return mipmaps_.back().levels;
}

// Picks the room first, then the background photo, then a plain grey gradient. The image is
// reallocated only when its size differs, so a buffer can be reused from one draw to the next.
void DeviceSimulator::DrawBackground(Image& image) const {
  if (room_) {
    if (image.Width() != imageWidth_ || image.Height() != imageHeight_)
      image = Image(imageWidth_, imageHeight_);
    std::fill(image.Buffer().begin(), image.Buffer().end(), backgroundGrey_);
    room_->Draw(cameraPose_, static_cast<float>(imageHeight_) * 0.5f / TanHalf(cameraFieldOfView_), image);
    return;
  }
  if (effects_.background && !effects_.background->Empty()) {
    const Image& photo = *effects_.background;
    if (image.Width() != imageWidth_ || image.Height() != imageHeight_)
      image = Image(imageWidth_, imageHeight_);
    const cv::Mat from(photo.Height(), photo.Width(), CV_8UC3,
                       const_cast<std::uint8_t*>(photo.Buffer().data()));
    // The header already has the size and type that resize wants, so OpenCV writes straight into
    // the image's buffer instead of allocating. The source is only read, which is what makes the
    // const_cast above acceptable.
    cv::Mat to(imageHeight_, imageWidth_, CV_8UC3, image.Buffer().data());
    cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
    return;
  }
  // Drawn straight into the picture: filling its rows costs what copying a kept background would.
  if (image.Width() != imageWidth_ || image.Height() != imageHeight_)
    image = Image(imageWidth_, imageHeight_);
  const std::size_t rowBytes = static_cast<std::size_t>(imageWidth_) * 3;
  for (int y = 0; y < imageHeight_; ++y) {
    // Rows get lighter downwards by up to 31: with a base grey of 100 and 480 rows, the first is
    // 100 and the last 131.
    const auto shade = static_cast<std::uint8_t>(backgroundGrey_ + (y * 32) / imageHeight_);
    std::memset(image.Pixel(0, y), shade, rowBytes);
  }
}

// Effects run in the order occluders, blur, exposure, noise, JPEG, so occluder edges are blurred
// and noise stays sharp. `pixels` is a view of the image's buffer; JPEG has to be last because it
// replaces the image, after which that view must not be used.
void DeviceSimulator::ApplyEffects(Image& image) const {
  cv::Mat pixels(image.Height(), image.Width(), CV_8UC3, image.Buffer().data());
  for (const CameraEffects::Occluder& o : effects_.occluders) {
    // Occluder edges are fractions of the image size. Intersecting with the image rectangle clips
    // a box that reaches outside, and one wholly outside ends with area 0 and is skipped.
    const cv::Rect box = cv::Rect(cv::Point(static_cast<int>(o.left * image.Width()),
                                            static_cast<int>(o.top * image.Height())),
                                  cv::Point(static_cast<int>(o.right * image.Width()),
                                            static_cast<int>(o.bottom * image.Height()))) &
                         cv::Rect(0, 0, image.Width(), image.Height());
    if (box.area() > 0) pixels(box).setTo(cv::Scalar(o.grey, o.grey, o.grey));
  }
  if (effects_.blur > 0) cv::GaussianBlur(pixels, pixels, cv::Size(), effects_.blur);
  if (effects_.exposure != 1 || effects_.noise > 0) {
    const std::size_t values = image.Buffer().size();
    exact_.resize(values);
    cv::Mat exact(image.Height(), image.Width(), CV_32FC3, exact_.data());
    // Exposure and noise are worked out in floats, so values are rounded and limited to 0..255
    // just once, in the last conversion. Noise can thus pull an overexposed value back below 255.
    pixels.convertTo(exact, CV_32FC3, effects_.exposure);
    if (effects_.noise > 0) {
      noise_.resize(values);
      cv::Mat noise(image.Height(), image.Width(), CV_32FC3, noise_.data());
      // Deterministic, and new each frame.
      cv::RNG random(static_cast<std::uint64_t>(frameIndex_) * 2654435761u + 17u);
      random.fill(noise, cv::RNG::NORMAL, 0, effects_.noise);
      exact += noise;
    }
    exact.convertTo(pixels, CV_8UC3);
  }
  if (effects_.jpegQuality > 0) {
    image =
        FromEngineImage(assets::DecodeImage(assets::EncodeJpeg(ToEngineImage(image), effects_.jpegQuality)));
  }
}

namespace {
bool SamePose(const Pose& a, const Pose& b) {
  return a.position == b.position && a.rotation == b.rotation;
}
}  // namespace

// Entries with an expired target never compare equal. Without that, a new target allocated at a
// freed one's address would have the same identity and the old drawing would be kept.
bool DeviceSimulator::InCamera::operator==(const InCamera& other) const {
  return identity == other.identity && !target.expired() && !other.target.expired() &&
         SamePose(pose, other.pose) && width == other.width && height == other.height &&
         depth == other.depth && order == other.order;
}

void DeviceSimulator::CollectInCamera(std::vector<InCamera>& into) const {
  into.clear();
  const Pose toCamera = cameraPose_.Inverse();
  for (std::size_t i = 0; i < visible_.size(); ++i) {
    const Visible& v = visible_[i];
    auto target = v.target.lock();
    if (!target || target->Disposed() || target->Picture().Empty()) continue;
    const std::optional<Pose> pose = PictureWorldPose(v.name, v.width);
    if (!pose) continue;
    // Height follows from the aspect ratio: 0.2 wide at 1.6 gives 0.125. Depth is that of the
    // picture's centre.
    into.push_back({target, target.get(), *pose, v.width, v.width / target->AspectRatio(),
                    toCamera.Apply(pose->position).z, i});
  }
  // Drawn back to front, so the nearest picture ends on top.
  std::sort(into.begin(), into.end(), [](const InCamera& a, const InCamera& b) {
    // Equal depths fall back to the order of entry, since std::sort keeps no order among equals
    // and the drawing could otherwise differ between frames.
    return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
  });
}

// Redraws drawn_ when the camera, the pictures or a setting changed. Swapping the lists records
// what was drawn and keeps both allocations for the next comparison. A fresh drawing also makes
// the cached picture with effects stale, hence finishedValid_ is cleared here.
void DeviceSimulator::DrawIfChanged() const {
  CollectInCamera(inCamera_);
  if (redraw_ || inCamera_ != drawnFrom_ || !SamePose(cameraPose_, drawnCamera_)) {
    DrawBackground(drawn_);
    for (const InCamera& picture : inCamera_) DrawPicture(drawn_, picture);
    std::swap(drawnFrom_, inCamera_);
    drawnCamera_ = cameraPose_;
    redraw_ = false;
    finishedValid_ = false;
    ++freshDraws_;
  }
}

// Draws first if something changed, so the number already stands for the current state. The count
// is raised by one to keep 0 free for pictures that have no lasting version.
std::uint64_t DeviceSimulator::CameraImageVersion() const {
  // A feed's pictures, and noise, change every frame.
  if (feed_ || effects_.noise > 0) return 0;
  const auto start = std::chrono::steady_clock::now();
  DrawIfChanged();
  drawingSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<std::uint64_t>(freshDraws_) + 1;
}

// A feed's picture is copied without effects. Otherwise drawn_ stays free of effects: without any
// it is copied, with noise they are applied anew to the copy on each call, and without noise the
// finished result is kept until the next redraw.
void DeviceSimulator::DrawCameraImage(Image& image) const {
  if (feed_) {
    image = feedPicture_;
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  DrawIfChanged();
  const bool effects = !effects_.occluders.empty() || effects_.blur > 0 || effects_.exposure != 1 ||
                       effects_.noise > 0 || effects_.jpegQuality > 0;
  if (!effects) {
    image = drawn_;
  } else if (effects_.noise > 0) {
    image = drawn_;
    ApplyEffects(image);
  } else {
    if (!finishedValid_) {
      finished_ = drawn_;
      ApplyEffects(finished_);
      finishedValid_ = true;
    }
    image = finished_;
  }
  drawingSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DeviceSimulator::PrepareCameraImage(Image& into) const {
  if (into.Width() != imageWidth_ || into.Height() != imageHeight_) into = Image(imageWidth_, imageHeight_);
}

// Casts a ray through each pixel the picture may cover, finds where it meets the picture's plane
// and blends the texels there. Pixels that miss keep what was drawn before, which is why pictures
// come back to front.
void DeviceSimulator::DrawPicture(Image& image, const InCamera& d) const {
  const float focal = static_cast<float>(imageHeight_) * 0.5f / TanHalf(cameraFieldOfView_);
  const float cx = static_cast<float>(imageWidth_) * 0.5f;
  const float cy = static_cast<float>(imageHeight_) * 0.5f;
  const Pose toCamera = cameraPose_.Inverse();
  const Pose toPicture = d.pose.Inverse();
  const Pose toWorld = toPicture.Inverse();
  // The pixels the picture can cover: its corners projected, or the whole image when one is behind.
  int x0 = 0, y0 = 0, x1 = imageWidth_, y1 = imageHeight_;
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  bool allInFront = true;
  engine::Vector2 projected[4];
  int corner = 0;
  for (float sx : {-0.5f, 0.5f}) {
    for (float sz : {-0.5f, 0.5f}) {
      const engine::Vector3 c =
          toCamera.Apply(toWorld.Apply(engine::Vector3(sx * d.width, 0, sz * d.height)));
      if (c.z <= kNearest) {
        // A corner behind the camera has no usable projection, so the bounds stay the whole image
        // and the full-size picture is sampled.
        allInFront = false;
        continue;
      }
      const float px = cx + focal * c.x / c.z;
      const float py = cy - focal * c.y / c.z;
      projected[corner++] = {px, py};
      minX = std::min(minX, px);
      maxX = std::max(maxX, px);
      minY = std::min(minY, py);
      maxY = std::max(maxY, py);
    }
  }
  auto target = d.target.lock();
  if (!target) return;
  const Image* picture = &target->Picture();
  const std::vector<Image>& levels = MipmapsOf(target);
  if (allInFront) {
    x0 = std::clamp(static_cast<int>(std::floor(minX)), 0, imageWidth_);
    // The extra one makes the end exclusive without losing the last pixel. For a picture entirely
    // off one side, both bounds clamp to the same edge and the loops below do nothing.
    x1 = std::clamp(static_cast<int>(std::ceil(maxX)) + 1, 0, imageWidth_);
    y0 = std::clamp(static_cast<int>(std::floor(minY)), 0, imageHeight_);
    y1 = std::clamp(static_cast<int>(std::ceil(maxY)) + 1, 0, imageHeight_);
    // The level whose pixels are about as large as the camera's, so a distant picture does not alias.
    // Corners come in the order (-,-), (-,+), (+,-), (+,+): the quad runs 0, 1, 3, 2.
    const engine::Vector2 q[4] = {projected[0], projected[1], projected[3], projected[2]};
    float twice = 0;
    // The shoelace formula gives twice the signed area of the quad. The corners must run around
    // its outline, hence the reordering above.
    for (int i = 0; i < 4; ++i) twice += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
    const float area = std::abs(twice) * 0.5f;
    const float pictureArea = static_cast<float>(picture->Width()) * static_cast<float>(picture->Height());
    if (area > 1) {
      // Picture pixels per camera pixel along one side. A 1024x1024 picture covering 200x200
      // pixels gives 5.12, whose log2 is about 2.36, so level 2 with 256x256 pixels is used.
      // Pictures shown enlarged stay at level 0.
      const float footprint = std::sqrt(pictureArea / area);
      const int level = std::clamp(static_cast<int>(std::floor(std::log2(std::max(footprint, 1.0f)))), 0,
                                   static_cast<int>(levels.size()) - 1);
      picture = &levels[static_cast<std::size_t>(level)];
    }
  }
  const engine::Vector3 origin = toPicture.Apply(cameraPose_.position);
  const int pw = picture->Width();
  const int ph = picture->Height();
  const std::uint8_t* texels = picture->Pixel(0, 0);
  const auto stride = static_cast<std::size_t>(pw) * 3;
  // The view direction of each column, worked out once for all rows.
  columnDirections_.resize(static_cast<std::size_t>(std::max(0, x1 - x0)));
  for (int x = x0; x < x1; ++x)
    columnDirections_[static_cast<std::size_t>(x - x0)] = (static_cast<float>(x) + 0.5f - cx) / focal;
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* pixel = image.Pixel(x0, y);
    // Image rows count downwards while the camera's y points up, so the row is subtracted; the
    // half aims at the pixel's centre.
    const float rowDirection = (cy - static_cast<float>(y) - 0.5f) / focal;
    for (int x = x0; x < x1; ++x, pixel += 3) {
      const engine::Vector3 local(columnDirections_[static_cast<std::size_t>(x - x0)], rowDirection, 1);
      // In the picture's frame the picture is the plane y = 0.
      const engine::Vector3 dir = toPicture.rotation * (cameraPose_.rotation * local);
      if (std::abs(dir.y) < 1e-6f) continue;
      // Solves origin.y + t * dir.y = 0: a camera 2 above the plane with dir.y -0.5 meets it at t
      // = 4. Zero or less lies behind the camera. Nothing here tests the side, so the picture is
      // drawn from behind as well.
      const float t = -origin.y / dir.y;
      if (t <= 0) continue;
      const float hx = origin.x + dir.x * t;
      const float hz = origin.z + dir.z * t;
      const float u = hx / d.width + 0.5f;
      // The picture's z points up its face while its rows run from the top, so v is flipped: hz at
      // half the height gives row 0.
      const float v = 0.5f - hz / d.height;
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      // Bilinear between the four nearest picture pixels (centres at half-pixel positions).
      const float fx = std::clamp(u * static_cast<float>(pw) - 0.5f, 0.0f, static_cast<float>(pw - 1));
      const float fy = std::clamp(v * static_cast<float>(ph) - 0.5f, 0.0f, static_cast<float>(ph - 1));
      const int ix = static_cast<int>(fx);
      const int iy = static_cast<int>(fy);
      // The step to the neighbour is 0 in the last column or row, so the blend does not read
      // beyond the picture.
      const int jx = std::min(ix + 1, pw - 1) - ix;
      const int jy = std::min(iy + 1, ph - 1) - iy;
      const float ax = fx - static_cast<float>(ix);
      const float ay = fy - static_cast<float>(iy);
      const std::uint8_t* p00 =
          texels + static_cast<std::size_t>(iy) * stride + static_cast<std::size_t>(ix) * 3;
      const std::uint8_t* p10 = p00 + jx * 3;
      const std::uint8_t* p01 = p00 + static_cast<std::size_t>(jy) * stride;
      const std::uint8_t* p11 = p01 + jx * 3;
      for (int k = 0; k < 3; ++k) {
        const float top = p00[k] + ax * (p10[k] - p00[k]);
        const float bottom = p01[k] + ax * (p11[k] - p01[k]);
        // The half rounds to nearest; a blend of bytes stays within 0..255, so no clamp is needed.
        pixel[k] = static_cast<std::uint8_t>(top + ay * (bottom - top) + 0.5f);
      }
    }
  }
}

}  // namespace ar::sim
