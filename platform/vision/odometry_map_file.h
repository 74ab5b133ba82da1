#pragma once
// The motion tracking map as a file: keyframes with their features and poses, points with their
// descriptors, the planes, and how the map's frame becomes the world. Little-endian, versioned; reading
// checks every count against the bytes left and every index against what it names, and leaves the map
// it reads into untouched when the file is not sound.
//
//   "ARVOMAP\0", u32 version (1)
//   camera: f64 fx, fy, cx, cy
//   world: f64 rotation[9] (row by row), f64 scale, u32 flags (1 upright, 2 metric), i64 floor plane,
//     i64 floor keyframe, f64 floor height (-1, -1, 0: none)
//   u32 keyframes, each: i64 id, i64 frame, f64 seconds, f64 r[9], f64 t[3], u32 width, u32 height,
//     u32 keypoints, each: f32 x, y, size, angle, response, i32 level; then 32 descriptor bytes a keypoint;
//     then i64 point id a keypoint (-1: none)
//   u32 points, each: i64 id, f64 position[3], 32 descriptor bytes, i64 first keyframe, u32 visible, u32
//   found u32 planes, each: f64 normal[3], f64 offset, f64 area, u32 support, u32 corners, f64 corner[3] each
//   nothing after

#include <Eigen/Core>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/vision/odometry_map.h"

namespace vision {

class MapFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t kMapFileVersion = 1;

// Takes the map's mutex while it reads it.
std::vector<std::uint8_t> WriteMapFile(const OdometryMap& map, const MapWorld& world);
// Replaces what `into` holds (its mutex taken) with the file's map; throws MapFileError naming the fault,
// `into` and `world` unchanged.
void ReadMapFile(std::span<const std::uint8_t> bytes, OdometryMap& into, MapWorld& world);

}  // namespace vision
