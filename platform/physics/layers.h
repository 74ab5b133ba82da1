#pragma once
// Layer numbers and masks that ray casts filter colliders by: a mask has bit N set for layer N.

namespace physics {

inline constexpr int kDefaultLayer = 0;
// Objects on this layer are left out of casts that use the default mask.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kAllLayers = ~0;
inline constexpr int kDefaultRaycastLayers = kAllLayers & ~(1 << kIgnoreRaycastLayer);

constexpr int LayerBit(int layer) {
  return layer >= 0 && layer < 32 ? static_cast<int>(1u << layer) : 0;
}

}  // namespace physics
