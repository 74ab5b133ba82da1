#pragma once
// The simulated AR device: the desktop stand-in for a phone's camera and tracking, with the room's points,
// the map and cloud services and the surfaces. It is the module's device unless the configuration names
// another.

#include "module.h"

namespace ar::sim {
class CloudServiceSimulator;
class DenseMeshSimulator;
class DeviceSimulator;
class MapServiceSimulator;
class PointField;
}  // namespace ar::sim

namespace armod {

// The simulated parts installed on one engine.
struct Simulators {
  ar::sim::DeviceSimulator* device = nullptr;
  ar::sim::PointField* points = nullptr;
  ar::sim::MapServiceSimulator* mapService = nullptr;
  ar::sim::CloudServiceSimulator* cloud = nullptr;
  ar::sim::DenseMeshSimulator* denseMesh = nullptr;
};

// The factory of the simulated device, for Config::device.
DeviceFactory SimulatedDevice();

// The simulated parts of the engine's device; every part null when the engine runs another device.
Simulators SimulatorsOf(engine::Engine& engine);

}  // namespace armod
