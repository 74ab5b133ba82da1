#pragma once
// Between the vision library's types and the package's: picture corners, camera intrinsics and poses.

#include <array>

#include "platform/ar/camera_parameters.h"
#include "platform/ar/pose.h"
#include "platform/engine/math.h"
#include "platform/vision/geometry.h"
#include "platform/vision/planar_pose.h"

namespace ar {

// Recognition puts pixel centres at whole numbers; the package at half-pixel positions.
vision::Quad ToPackagePixels(vision::Quad corners);
std::array<engine::Vector2, 4> ToVectors(const vision::Quad& corners);
// The camera's intrinsics for a picture `width` x `height` pixels large, which may be scaled from the
// camera's image size.
vision::Intrinsics IntrinsicsFor(const CameraParameters& camera, int width, int height);
// The picture's pose in the camera; the row-major rotation becomes a unit quaternion.
Pose FromPlanarPose(const vision::PlanarPose& pose);

}  // namespace ar
