#pragma once
// A room for the simulated camera to move through: a floor, four walls, a ceiling and boxes (tables) on the
// floor, each face a photograph or plain grey, and a camera path through it. It draws what a camera at a
// pose sees, so the motion tracking library can be tested on pictures whose true motion is known.
//
// The room's world has +Y up, the floor at y = 0 and spans x in [0, width], z in [0, depth].

#include <memory>
#include <string>
#include <vector>

#include "platform/ar/image.h"
#include "platform/ar/pose.h"

namespace ar::sim {

// A rectangle in the room: `origin`, and its edges `across` (the picture's rows run along it) and `down`
// (its columns). A face without a picture is plain grey of `grey`.
struct RoomFace {
  engine::Vector3 origin{0, 0, 0};
  engine::Vector3 across{1, 0, 0};
  engine::Vector3 down{0, 0, 1};
  std::shared_ptr<const Image> picture;
  std::uint8_t grey = 128;
};

// A point of the camera path: where the camera is at `seconds` and the point it looks at.
struct PathPoint {
  double seconds = 0;
  engine::Vector3 position{0, 0, 0};
  engine::Vector3 lookAt{0, 0, 1};
};

// The pictures of a box's faces, by the side they face; an absent one is plain grey.
struct BoxPictures {
  std::shared_ptr<const Image> floor, ceiling, north, south, east, west;  // -Y, +Y, +Z, -Z, +X, -X
};

class TexturedRoom {
 public:
  // Faces are drawn in order, each over the ones before where they overlap, which suits the inside of one
  // convex room and then boxes in it from far to near; faces turned away from the camera are left out.
  // Each face's front is the side cross(across, down) points to.
  void AddFace(RoomFace face) { faces_.push_back(std::move(face)); }
  // The inside of a room spanning (0, 0, 0) to `size`: floor, ceiling and walls facing in.
  void AddRoom(engine::Vector3 size, const BoxPictures& pictures);
  // A box from `low` to `high` seen from outside (its bottom, on the floor, is left out); `pictures.ceiling`
  // is its top.
  void AddBox(engine::Vector3 low, engine::Vector3 high, const BoxPictures& pictures);
  const std::vector<RoomFace>& Faces() const { return faces_; }
  // The room's size; zero before AddRoom.
  engine::Vector3 Size() const { return size_; }

  // Draws the room as a camera at `cameraToWorld` sees it (looking along its +Z, +Y up), with focal
  // length `focal` pixels and the principal point at the image's centre, into `image`, keeping its size.
  // Pixels no face covers keep what they held.
  void Draw(const Pose& cameraToWorld, float focal, Image& image) const;

 private:
  std::vector<RoomFace> faces_;
  engine::Vector3 size_{0, 0, 0};
};

// The camera's rotation looking from `position` at `lookAt` with +Y up (a camera looking straight up or
// down keeps +Z as its up).
engine::Quaternion LookRotation(engine::Vector3 position, engine::Vector3 lookAt);

// One pose a frame at `framesPerSecond` from the path's first point to its last, positions and looked-at
// points following a smooth curve through the points (Catmull-Rom).
std::vector<Pose> SamplePath(const std::vector<PathPoint>& path, double framesPerSecond);

// What a room file holds: the room, its path, the camera and the effects of the simulated camera.
struct RoomScene {
  TexturedRoom room;
  std::vector<PathPoint> path;
  int width = 640;
  int height = 480;
  float fieldOfView = 60;  // vertical, degrees
  double framesPerSecond = 30;
  float noise = 0;
  float blur = 0;
  int jpegQuality = 0;
};

// Reads a room file (JSON; see tools/ar-track's --help for its fields). Pictures are read relative to
// `folder`. Throws std::runtime_error naming what is wrong.
RoomScene ReadRoomScene(const std::string& json, const std::string& folder);

}  // namespace ar::sim
