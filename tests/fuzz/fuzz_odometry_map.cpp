// Motion tracking map files: read, or refused with a MapFileError, the map read into then left as it was.

#include "platform/vision/odometry_map_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vision::OdometryMap map;
  vision::MapWorld world;
  try {
    vision::ReadMapFile(armod::fuzz::Bytes(data, size), map, world);
    // Points no keyframe sees are left out.
    std::lock_guard<std::mutex> lock(map.Mutex());
    for (const auto& [id, point] : map.Points())
      armod::fuzz::FuzzCheck(!point.observations.empty(), "a read point is seen");
  } catch (const vision::MapFileError&) {
    armod::fuzz::FuzzCheck(map.Keyframes().empty() && map.Points().empty(), "a refused file leaves the map");
  }
  return 0;
}
