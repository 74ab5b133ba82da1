#pragma once
// Preparing an engine as the module does, for the module itself, the player and tests that build their own
// engine.

#include <string_view>

#include "include/armod/module.h"
#include "include/armod/simulated_device.h"

namespace armod {

// Fills the build list from app/'s table of scenes: scene 0 the AR scene, scene 1 the scene shown while
// AR is closed, then the demonstration scenes and their launcher "AllSamplesLauncher", reached by name.
void AddScenes(engine::Engine& engine);

// Everything the module needs on an engine whose folders and platform are set: component types, scenes
// and the AR device from `device` (the simulated one when empty); then loads the start scene of that
// build-list name (the closed scene when empty) and runs a first, empty frame to build it. Throws
// std::invalid_argument for an unknown name, listing the scene names.
void PrepareEngine(engine::Engine& engine, std::string_view startScene, const DeviceFactory& device);
// The same on the simulated device, handing out its parts.
Simulators PrepareEngine(engine::Engine& engine, std::string_view startScene);
ar::sim::DeviceSimulator& PrepareEngine(engine::Engine& engine);

}  // namespace armod
