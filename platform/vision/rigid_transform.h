#pragma once
// A rotation and translation, x' = r x + t, in the vision library's camera frame: +X right, +Y down,
// +Z ahead (image rows run top to bottom).

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace vision {

struct RigidTransform {
  Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
  Eigen::Vector3d t = Eigen::Vector3d::Zero();

  Eigen::Vector3d Apply(const Eigen::Vector3d& x) const { return r * x + t; }
  RigidTransform operator*(const RigidTransform& other) const { return {r * other.r, r * other.t + t}; }
  RigidTransform Inverse() const { return {r.transpose(), -(r.transpose() * t)}; }
  // Where the frame's origin lies in the frame it maps to: for a world-to-camera transform, the camera's
  // position in the world.
  Eigen::Vector3d Centre() const { return -(r.transpose() * t); }
};

// A camera-to-world transform as the AR package gives poses: the camera looking along +Z with +Y up, in a
// world whose +Y is the first camera's up (both frames' Y axis flipped from this library's).
struct YUpPose {
  Eigen::Vector3d position = Eigen::Vector3d::Zero();
  Eigen::Quaterniond rotation = Eigen::Quaterniond::Identity();
};
inline YUpPose ToYUp(const RigidTransform& cameraToWorld) {
  const Eigen::Matrix3d flip = Eigen::Vector3d(1, -1, 1).asDiagonal();
  return {flip * cameraToWorld.t, Eigen::Quaterniond(flip * cameraToWorld.r * flip).normalized()};
}

}  // namespace vision
