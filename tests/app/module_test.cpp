// The module as a host links it: its configuration, and the shipped content it plays.

#include "app/include/armod/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/include/armod/simulated_device.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/engine.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(ModuleConfig, AFixedClockAdvancesByTheFramesAndAStartSceneIsLoaded) {
  armod::testing::TempFolder temp;
  armod::Config config;
  config.appDataFolder = (temp.Path() / "app").string();
  config.shippedDataFolder = ARMOD_SHIPPED_DATA_DIR;
  config.startScene = "ARScene";
  // A fixed moment, so that the comparisons below can be exact and do not depend on when the test
  // runs.
  const auto start = std::chrono::system_clock::from_time_t(1700000000);
  config.clockStart = start;
  armod::Module module(config);
  EXPECT_EQ(module.Engine().Clock().Now(), start)
      << "the first frame, which builds the scene, is at the start";
  EXPECT_NE(module.Engine().Find("AR Session"), nullptr);
  // 120 steps of 0.25 s are 30 s. A quarter has an exact binary form, so no rounding error builds
  // up on the way to the equality below.
  for (int i = 0; i < 120; ++i) module.Step(0.25f);
  EXPECT_EQ(module.Engine().Clock().Now(), start + std::chrono::seconds(30));
  EXPECT_NE(armod::SimulatorsOf(module.Engine()).denseMesh, nullptr) << "without a factory, the simulator";
  EXPECT_EQ(armod::SimulatorsOf(module.Engine()).device, ar::ArSystem::Of(module.Engine()).GetDevice());

  // The same configuration with one change: the throw comes from the constructor, and its message
  // lists the scenes that do exist.
  config.startScene = "Elsewhere";
  EXPECT_THAT(
      [&] { armod::Module{config}; },
      ThrowsMessage<std::invalid_argument>(HasSubstr("no scene named 'Elsewhere'; the scenes are ARScene")));
}

TEST(ModuleConfig, TheDeviceComesFromTheConfiguredFactory) {
  armod::testing::TempFolder temp;
  armod::Config config;
  config.appDataFolder = (temp.Path() / "app").string();
  config.shippedDataFolder = ARMOD_SHIPPED_DATA_DIR;
  int made = 0;
  ar::sim::DeviceSimulator* device = nullptr;
  // The factory writes to made and device by reference, so both are declared ahead of the module
  // whose constructor calls it.
  config.device = [&](engine::Engine& engine) {
    ++made;
    EXPECT_GT(engine.SceneCountInBuild(), 1) << "the scenes are there before the device";
    device = &ar::sim::DeviceSimulator::Install(engine);
  };
  armod::Module module(config);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(ar::ArSystem::Of(module.Engine()).GetDevice(), device);
  // The factory installs a DeviceSimulator too, yet none is reported here: SimulatorsOf answers
  // for what the module set up itself, not for the kind of device in use.
  EXPECT_EQ(armod::SimulatorsOf(module.Engine()).device, nullptr)
      << "the simulator's parts are not installed";
  module.SendMessage("NativeMessageBridge", "StartAR");
  for (int i = 0; i < 5; ++i) module.Step(1.0f / 30);
  EXPECT_NE(module.Engine().Find("AR Session"), nullptr) << "the AR scene runs on the factory's device";
}

TEST(SampleContent, EveryShippedArchiveChecksClean) {
  for (const char* model : {"engine", "cube"}) {
    // An archive is named by its path without an extension, in a folder of its own name, as in
    // /cube/cube. The output is thrown away because only the exit status counts.
    const std::string command = std::string(AR_PACK) + " check " + ARMOD_SHIPPED_DATA_DIR + "/" + model +
                                "/" + model + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << model;
  }
}

}  // namespace
