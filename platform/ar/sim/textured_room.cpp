/*
 * Turns a JSON room description into faces and camera poses, and paints those faces into an image
 * with OpenCV. ReadRoomScene checks the JSON, loads its pictures, and fills the room and the
 * camera path; SamplePath then turns the path into one pose per frame for Draw. Both rooms and
 * boxes get their rectangles from BoxFaces, and Draw projects each of them as a flat picture.
 * There is no depth buffer, so the order in which faces were added decides what covers what.
 */
#include "platform/ar/sim/textured_room.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <stdexcept>

#include "platform/ar/image_convert.h"
#include "platform/assets/image_codec.h"
#include "platform/engine/json_numbers.h"
#include "platform/engine/json_value.h"

namespace ar::sim {

namespace {

// Smallest camera-space depth kept for drawing. Projection divides by z, so a corner at zero depth
// has no pixel position and one behind the camera would land mirrored on the wrong side.
constexpr float kNearest = 0.02f;

// The faces of the box from `low` to `high`, their fronts facing out.
std::vector<RoomFace> BoxFaces(engine::Vector3 low, engine::Vector3 high, const BoxPictures& pictures) {
  // The signs of the edges below decide which way cross(across, down) points. For the floor, +X
  // cross +Z gives -Y, which is out of the box.
  const engine::Vector3 d = high - low;
  const auto face = [](engine::Vector3 origin, engine::Vector3 across, engine::Vector3 down,
                       const std::shared_ptr<const Image>& picture, std::uint8_t grey) {
    return RoomFace{origin, across, down, picture, grey};
  };
  // AddBox relies on the floor coming first. The six greys differ, so neighbouring faces without
  // pictures can still be told apart.
  return {
      face({low.x, low.y, low.z}, {d.x, 0, 0}, {0, 0, d.z}, pictures.floor, 110),
      face({low.x, high.y, high.z}, {d.x, 0, 0}, {0, 0, -d.z}, pictures.ceiling, 200),
      face({high.x, high.y, high.z}, {-d.x, 0, 0}, {0, -d.y, 0}, pictures.north, 150),
      face({low.x, high.y, low.z}, {d.x, 0, 0}, {0, -d.y, 0}, pictures.south, 160),
      face({high.x, high.y, low.z}, {0, 0, d.z}, {0, -d.y, 0}, pictures.east, 140),
      face({low.x, high.y, high.z}, {0, 0, -d.z}, {0, -d.y, 0}, pictures.west, 170),
  };
}

// The polygon's part with z >= kNearest (Sutherland-Hodgman against one plane).
std::vector<engine::Vector3> ClipNear(const std::vector<engine::Vector3>& polygon) {
  // A quad cut by the plane can come out with five corners, and one wholly nearer than the plane
  // comes out empty.
  std::vector<engine::Vector3> out;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const engine::Vector3& a = polygon[i];
    const engine::Vector3& b = polygon[(i + 1) % polygon.size()];
    const bool aIn = a.z >= kNearest;
    const bool bIn = b.z >= kNearest;
    if (aIn) out.push_back(a);
    // An edge that crosses the plane adds its crossing point. From z = -1 to z = 1 the fraction is
    // (0.02 + 1) / 2 = 0.51. The divisor cannot be zero, because the two ends lie on different
    // sides.
    if (aIn != bIn) out.push_back(a + (b - a) * ((kNearest - a.z) / (b.z - a.z)));
  }
  return out;
}

// `j` may be none, for a missing member.
engine::Vector3 Vec3(const engine::JsonValue* j, const char* what) {
  engine::Vector3 out;
  // The readers return an error text that is empty on success, so the first failing part ends the
  // chain and a half-filled vector is never returned.
  if (j == nullptr || !j->IsArray() || j->items.size() != 3 ||
      !engine::ReadJsonFloat(j->items[0], out.x).empty() ||
      !engine::ReadJsonFloat(j->items[1], out.y).empty() ||
      !engine::ReadJsonFloat(j->items[2], out.z).empty())
    throw std::runtime_error(std::string(what) + " takes [X, Y, Z]");
  return out;
}

// Point on the curve between p1 and p2; p0 and p3 only shape the slopes. At s = 0 the sum reduces
// to p1 and at s = 1 to p2, so neighbouring segments meet. For the values 0, 0, 1, 2 at s = 0.5 it
// gives 0.5 * (0.5 + 0.5 - 0.125) = 0.4375.
engine::Vector3 CatmullRom(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2, engine::Vector3 p3,
                           float s) {
  const float s2 = s * s;
  const float s3 = s2 * s;
  return 0.5f * ((2.0f * p1) + (-p0 + p2) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * s3);
}

}  // namespace

void TexturedRoom::AddRoom(engine::Vector3 size, const BoxPictures& pictures) {
  size_ = size;
  // Seen from inside: each face mirrored, so its front faces in.
  for (RoomFace face : BoxFaces({0, 0, 0}, size, pictures)) {
    // Starting at the other end of the across edge and running back covers the same rectangle but
    // reverses the cross product. The picture's left edge moves to the opposite side, so it reads
    // the right way round from inside.
    face.origin += face.across;
    face.across = -face.across;
    faces_.push_back(std::move(face));
  }
}

void TexturedRoom::AddBox(engine::Vector3 low, engine::Vector3 high, const BoxPictures& pictures) {
  std::vector<RoomFace> faces = BoxFaces(low, high, pictures);
  // Starts at 1 to skip the floor face.
  for (std::size_t i = 1; i < faces.size(); ++i) faces_.push_back(std::move(faces[i]));
}

// Painter's algorithm: each face is culled, clipped, projected, then filled or warped through a
// mask over whatever is already there. The image must hold three bytes per pixel with no padding
// between rows, since the buffer is wrapped without a row stride.
void TexturedRoom::Draw(const Pose& cameraToWorld, float focal, Image& image) const {
  if (image.Empty()) return;
  const Pose toCamera = cameraToWorld.Inverse();
  const float cx = static_cast<float>(image.Width()) * 0.5f;
  const float cy = static_cast<float>(image.Height()) * 0.5f;
  cv::Mat target(image.Height(), image.Width(), CV_8UC3, image.Buffer().data());
  const cv::Rect whole(0, 0, image.Width(), image.Height());
  // Kept outside the loop so that OpenCV can reuse their buffers from face to face.
  cv::Mat patch, mask;
  for (const RoomFace& face : faces_) {
    const engine::Vector3 normal = glm::cross(face.across, face.down);
    // The dot product is positive only when the camera is on the front side. Zero means the face
    // is seen edge-on or has no area, and its picture mapping could not be inverted.
    if (glm::dot(normal, cameraToWorld.position - face.origin) <= 0) continue;
    const engine::Vector3 o = toCamera.Apply(face.origin);
    // Edges are directions, so they take the rotation but not the translation that Apply gives the
    // origin.
    const engine::Vector3 a = toCamera.rotation * face.across;
    const engine::Vector3 d = toCamera.rotation * face.down;
    const std::vector<engine::Vector3> visible = ClipNear({o, o + a, o + a + d, o + d});
    if (visible.size() < 3) continue;
    // Pixel positions with pixel centres at whole numbers, as OpenCV draws and warps, 4 bits of fraction.
    std::vector<cv::Point> corners;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const engine::Vector3& p : visible) {
      // The clamp keeps corners near the clipping plane from overflowing: 1e5 * 16 still fits
      // easily in an int. The -0.5 moves from pixel edges to pixel centres, and y is negated
      // because image rows run downwards.
      const float x = std::clamp(cx + focal * p.x / p.z - 0.5f, -1e5f, 1e5f);
      const float y = std::clamp(cy - focal * p.y / p.z - 0.5f, -1e5f, 1e5f);
      corners.emplace_back(static_cast<int>(std::lround(x * 16)), static_cast<int>(std::lround(y * 16)));
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
    // The second corner of a cv::Rect is exclusive, hence the margin: minX = 3.2 and maxX = 7.5
    // give columns 3 to 9. Intersecting with the image leaves an empty box for a face that is off
    // screen.
    const cv::Rect box =
        cv::Rect(cv::Point(static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY))),
                 cv::Point(static_cast<int>(std::ceil(maxX)) + 2, static_cast<int>(std::ceil(maxY)) + 2)) &
        whole;
    if (box.area() <= 0) continue;
    // The mask starts at the box's corner, so the corners move by it too, in sixteenths of a
    // pixel.
    for (cv::Point& c : corners) c -= cv::Point(box.x * 16, box.y * 16);
    mask.create(box.size(), CV_8UC1);
    mask.setTo(0);
    // The final 4 is the number of fraction bits in the corners. Clipping a rectangle by a plane
    // leaves it convex, as this fill requires.
    cv::fillConvexPoly(mask, corners, cv::Scalar(255), cv::LINE_8, 4);
    // A view into the caller's image, not a copy, so writing to it draws.
    cv::Mat into = target(box);
    if (!face.picture || face.picture->Empty()) {
      into.setTo(cv::Scalar(face.grey, face.grey, face.grey), mask);
      continue;
    }
    const Image& picture = *face.picture;
    const double pw = picture.Width();
    const double ph = picture.Height();
    // Picture pixel (s, t), centres at half pixels, lies at origin + across * s / pw + down * t / ph; the
    // camera sees a point p at (cx + f p.x / p.z, cy - f p.y / p.z).
    const cv::Matx33d k(focal, 0, cx, 0, -focal, cy, 0, 0, 1);
    // The columns are the camera-space step per picture column, the step per picture row, and the
    // origin. Multiplying by (s, t, 1) gives the 3D point, and k projects it.
    const cv::Matx33d plane(a.x / pw, d.x / ph, o.x, a.y / pw, d.y / ph, o.y, a.z / pw, d.z / ph, o.z);
    // Moves from image coordinates to whole-number pixel indices inside the box, so only the box
    // has to be warped.
    const cv::Matx33d toPixelCentres(1, 0, -0.5 - box.x, 0, 1, -0.5 - box.y, 0, 0, 1);
    // Picture index 0 has its centre at 0.5, so half a pixel is added before the plane mapping.
    const cv::Matx33d fromPictureCentres(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
    const cv::Matx33d h = toPixelCentres * k * plane * fromPictureCentres;
    // cv::Mat takes only a mutable pointer; the picture is shared between faces and is just read
    // here.
    const cv::Mat from(picture.Height(), picture.Width(), CV_8UC3,
                       const_cast<std::uint8_t*>(picture.Buffer().data()));
    // h maps picture to patch, and warpPerspective inverts it itself. Replicating the border keeps
    // black from blending in along the face's edges, where sampling reaches up to half a pixel
    // outside the picture.
    cv::warpPerspective(from, patch, cv::Mat(h), box.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // The view already has the patch's size and type, so the copy writes into the image instead of
    // allocating a new one.
    patch.copyTo(into, mask);
  }
}

engine::Quaternion LookRotation(engine::Vector3 position, engine::Vector3 lookAt) {
  engine::Vector3 forward = lookAt - position;
  // With no direction to look in, the result is the identity rotation (w first), since normalizing
  // would divide by almost zero.
  if (glm::length(forward) < 1e-6f) return {1, 0, 0, 0};
  forward = glm::normalize(forward);
  engine::Vector3 up = engine::kUp;
  // Within about 2.6 degrees of vertical, the cross product with up is too short to give a
  // reliable right axis.
  if (std::abs(glm::dot(forward, up)) > 0.999f) up = engine::kForward;
  const engine::Vector3 right = glm::normalize(glm::cross(up, forward));
  const engine::Vector3 trueUp = glm::cross(forward, right);
  // The axes are the matrix's columns. Looking along +Z gives right = +X and up = +Y, which is the
  // identity.
  return glm::quat_cast(glm::mat3(right, trueUp, forward));
}

std::vector<Pose> SamplePath(const std::vector<PathPoint>& path, double framesPerSecond) {
  std::vector<Pose> poses;
  // Written as a negated comparison so that a NaN rate also gives an empty result.
  if (path.empty() || !(framesPerSecond > 0)) return poses;
  const double start = path.front().seconds;
  const double end = path.back().seconds;
  // Both ends count, so 2 seconds at 30 frames per second give 61 poses. The small addend keeps a
  // product just under a whole number from losing the last frame.
  const auto frames = static_cast<std::size_t>(std::floor((end - start) * framesPerSecond + 1e-9)) + 1;
  // Only moves forward, which relies on the path's times rising. It stops at the last segment, so
  // the final frame gets s = 1 there instead of running past the end.
  std::size_t segment = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = start + static_cast<double>(f) / framesPerSecond;
    while (segment + 2 < path.size() && t >= path[segment + 1].seconds) ++segment;
    const std::size_t i1 = segment;
    const std::size_t i2 = std::min(segment + 1, path.size() - 1);
    // The outer control points repeat the end points where the path has no neighbour. A path of
    // two points uses 0, 0, 1, 1, and a single point uses itself four times with s = 0.
    const std::size_t i0 = i1 == 0 ? 0 : i1 - 1;
    const std::size_t i3 = std::min(i2 + 1, path.size() - 1);
    const double span = path[i2].seconds - path[i1].seconds;
    const float s = span > 0 ? static_cast<float>(std::clamp((t - path[i1].seconds) / span, 0.0, 1.0)) : 0.0f;
    const engine::Vector3 position =
        CatmullRom(path[i0].position, path[i1].position, path[i2].position, path[i3].position, s);
    const engine::Vector3 lookAt =
        CatmullRom(path[i0].lookAt, path[i1].lookAt, path[i2].lookAt, path[i3].lookAt, s);
    poses.push_back({position, LookRotation(position, lookAt)});
  }
  return poses;
}

RoomScene ReadRoomScene(const std::string& json, const std::string& folder) {
  std::optional<engine::JsonValue> parsed;
  try {
    parsed = engine::ParseJson(json);
  } catch (const engine::JsonError&) {
  }
  if (!parsed || !parsed->IsObject()) throw std::runtime_error("the room file is not a JSON object");
  const engine::JsonValue& doc = *parsed;
  RoomScene scene;
  // Pictures already loaded, by the name written in the file, so faces naming the same one share a
  // single decoded image.
  std::map<std::string, std::shared_ptr<const Image>> pictures;
  const auto picture = [&](const engine::JsonValue& object, const char* key) -> std::shared_ptr<const Image> {
    const engine::JsonValue* given = object.Find(key);
    // An absent or null picture is allowed and makes the face plain grey.
    if (given == nullptr || given->IsNull()) return nullptr;
    if (!given->IsString()) throw std::runtime_error(std::string("\"") + key + "\" takes a picture's path");
    const std::string& name = given->text;
    // A reference into the map, so assigning to `known` below also fills the cache.
    auto& known = pictures[name];
    if (known) return known;
    const std::string path = name.starts_with('/') || folder.empty() ? name : folder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    try {
      known = std::make_shared<const Image>(FromEngineImage(assets::DecodeImage(bytes)));
    } catch (const std::exception& e) {
      throw std::runtime_error(path + ": " + e.what());
    }
    return known;
  };
  const auto number = [](const engine::JsonValue& object, const char* key, double fallback, double low,
                         double high) {
    const engine::JsonValue* given = object.Find(key);
    if (given == nullptr) return fallback;
    double v = 0;
    if (!engine::ReadJsonDouble(*given, v).empty())
      throw std::runtime_error(std::string("\"") + key + "\" takes a number");
    // Also rejects NaN, which fails both comparisons. The fallback is returned earlier without
    // this check.
    if (!(v >= low && v <= high))
      throw std::runtime_error(std::string("\"") + key + "\" lies outside [" + std::to_string(low) + ", " +
                               std::to_string(high) + "]");
    return v;
  };
  const engine::JsonValue* roomGiven = doc.Find("room");
  if (roomGiven == nullptr || !roomGiven->IsObject()) throw std::runtime_error("\"room\" is missing");
  const engine::JsonValue& room = *roomGiven;
  const engine::Vector3 size = Vec3(room.Find("size"), "\"room\".\"size\"");
  if (!(size.x > 0 && size.y > 0 && size.z > 0 && size.x < 1000 && size.y < 1000 && size.z < 1000))
    throw std::runtime_error("\"room\".\"size\" takes positive sizes in metres");
  scene.room.AddRoom(size, {picture(room, "floor"), picture(room, "ceiling"), picture(room, "north"),
                            picture(room, "south"), picture(room, "east"), picture(room, "west")});
  if (const engine::JsonValue* tables = doc.Find("tables")) {
    if (!tables->IsArray()) throw std::runtime_error("\"tables\" takes a list");
    for (const engine::JsonValue& table : tables->items) {
      if (!table.IsObject()) throw std::runtime_error("a table is an object");
      const engine::Vector3 low = Vec3(table.Find("low"), "a table's \"low\"");
      const engine::Vector3 high = Vec3(table.Find("high"), "a table's \"high\"");
      if (!(high.x > low.x && high.y > low.y && high.z > low.z))
        throw std::runtime_error("a table's \"high\" must lie above its \"low\" on every axis");
      const auto sides = picture(table, "sides");
      // The bottom gets no picture because AddBox drops that face. Tables are drawn in file order,
      // so where two overlap in view the later one covers the earlier.
      scene.room.AddBox(low, high, {nullptr, picture(table, "top"), sides, sides, sides, sides});
    }
  }
  // An empty object, so a file without a camera takes the fallback for every field below.
  engine::JsonValue noCamera;
  noCamera.kind = engine::JsonValue::Kind::kObject;
  const engine::JsonValue* cameraGiven = doc.Find("camera");
  const engine::JsonValue& camera = cameraGiven != nullptr ? *cameraGiven : noCamera;
  if (!camera.IsObject()) throw std::runtime_error("\"camera\" takes an object");
  // The cast drops any fraction, so 640.9 becomes 640.
  scene.width = static_cast<int>(number(camera, "width", 640, 16, 4096));
  scene.height = static_cast<int>(number(camera, "height", 480, 16, 4096));
  scene.fieldOfView = static_cast<float>(number(camera, "fov", 60, 1, 170));
  scene.framesPerSecond = number(camera, "fps", 30, 1, 240);
  scene.noise = static_cast<float>(number(camera, "noise", 0, 0, 100));
  scene.blur = static_cast<float>(number(camera, "blur", 0, 0, 20));
  scene.jpegQuality = static_cast<int>(number(camera, "jpeg", 0, 0, 100));
  const engine::JsonValue* path = doc.Find("path");
  if (path == nullptr || !path->IsArray() || path->items.empty())
    throw std::runtime_error("\"path\" takes a list of points");
  for (const engine::JsonValue& point : path->items) {
    if (!point.IsObject()) throw std::runtime_error("a path point is an object");
    PathPoint p;
    p.seconds = number(point, "t", 0, 0, 3600);
    p.position = Vec3(point.Find("position"), "a path point's \"position\"");
    p.lookAt = Vec3(point.Find("lookAt"), "a path point's \"lookAt\"");
    // Times must rise strictly, so that every segment SamplePath divides by has a positive length.
    // A missing "t" reads as 0, which only the first point can have.
    if (!scene.path.empty() && !(p.seconds > scene.path.back().seconds))
      throw std::runtime_error("the path's times must rise");
    scene.path.push_back(p);
  }
  return scene;
}

}  // namespace ar::sim
