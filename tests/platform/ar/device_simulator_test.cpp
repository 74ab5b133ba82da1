// The simulated camera picture: kept while nothing it shows changes, and then the same pixels a fresh
// simulator draws.

#include "platform/ar/sim/device_simulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ar/target.h"

namespace {

using ar::sim::DeviceSimulator;

// A picture whose every pixel differs from its neighbours, so any shift or blend shows.
std::shared_ptr<ar::Target> PatternTarget(const std::string& name, int width, int height, int seed) {
  ar::Image picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = picture.Pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 4 + seed);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>((x * y + seed * 7) % 256);
    }
  }
  return std::make_shared<ar::Target>(ar::Target::NewUniqueId(), name, std::move(picture), 0.1f);
}

const engine::Quaternion kFacingCamera = glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));

class DeviceSimulatorDrawingTest : public ::testing::Test {
 protected:
  using Step = std::function<void(DeviceSimulator&)>;

  // One frame of the simulator looking for both pictures; its camera picture.
  ar::Image Frame(DeviceSimulator& sim, std::int64_t frame) {
    sim.BeginFrame(frame, ar::ViewInfo{60, 4.0f / 3.0f});
    sim.LookFor({{near_, "near", 0.1f}, {far_, "far", 0.2f}});
    ar::Image image;
    sim.DrawCameraImage(image);
    return image;
  }
  // The picture a new simulator draws after all steps so far.
  ar::Image Fresh(std::int64_t frame) {
    DeviceSimulator sim;
    for (const Step& step : steps_) step(sim);
    return Frame(sim, frame);
  }

  std::shared_ptr<ar::Target> near_ = PatternTarget("near", 64, 48, 0);
  std::shared_ptr<ar::Target> far_ = PatternTarget("far", 80, 40, 30);
  std::vector<Step> steps_;
};

TEST_F(DeviceSimulatorDrawingTest, AKeptPictureIsTheFreshOneAndAnyChangeDrawsAnew) {
  DeviceSimulator sim;
  struct Case {
    const char* name;
    Step change;  // none: the frame changes nothing
    bool drawnAnew;
  };
  ar::sim::CameraEffects occluded;
  occluded.occluders.push_back({0.1f, 0.1f, 0.3f, 0.3f, 10});
  ar::sim::CameraEffects noisy = occluded;
  noisy.noise = 6;
  const Case cases[] = {
      {"the first frame",
       [](DeviceSimulator& s) {
         s.PlacePicture("near", {{0.02f, 0, 0.3f}, kFacingCamera});
         s.PlacePicture("far", {{-0.05f, 0.02f, 0.6f}, kFacingCamera});
       },
       true},
      {"nothing changed", nullptr, false},
      {"the camera turned",
       [](DeviceSimulator& s) {
         s.SetCameraPose({{0, 0, 0}, glm::angleAxis(glm::radians(3.0f), engine::Vector3(0, 1, 0))});
       },
       true},
      {"nothing changed after the turn", nullptr, false},
      {"a picture moved",
       [](DeviceSimulator& s) {
         s.PlacePicture("far", {{0.05f, 0, 0.5f}, kFacingCamera});
       },
       true},
      {"a picture shown in front of the camera", [](DeviceSimulator& s) { s.Show("near"); }, true},
      {"the camera moved with a picture shown",
       [](DeviceSimulator& s) {
         s.SetCameraPose({{0.01f, 0, 0}, glm::angleAxis(glm::radians(3.0f), engine::Vector3(0, 1, 0))});
       },
       true},
      {"a picture removed", [](DeviceSimulator& s) { s.RemovePicture("far"); }, true},
      {"the background changed", [](DeviceSimulator& s) { s.SetBackground(40); }, true},
      {"an occluder added", [occluded](DeviceSimulator& s) { s.SetCameraEffects(occluded); }, true},
      {"nothing changed under the occluder", nullptr, false},
      {"noise added", [noisy](DeviceSimulator& s) { s.SetCameraEffects(noisy); }, true},
      {"nothing changed but the noise", nullptr, false},
  };
  const ar::Image empty = Fresh(0);
  std::int64_t frame = 0;
  std::uint64_t version = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.change) {
      steps_.push_back(c.change);
      c.change(sim);
    }
    ++frame;
    const int before = sim.FreshDraws();
    const ar::Image drawn = Frame(sim, frame);
    EXPECT_EQ(sim.FreshDraws() - before, c.drawnAnew ? 1 : 0);
    // The version tells a kept picture from a new one; noise makes every picture new, which it cannot tell.
    const std::uint64_t now = sim.CameraImageVersion();
    if (sim.GetCameraEffects().noise > 0)
      EXPECT_EQ(now, 0u);
    else
      EXPECT_EQ(now != version, c.drawnAnew);
    version = now;
    const ar::Image fresh = Fresh(frame);
    ASSERT_EQ(drawn.Width(), fresh.Width());
    ASSERT_EQ(drawn.Height(), fresh.Height());
    EXPECT_TRUE(drawn.Buffer() == fresh.Buffer());
    // A picture is in view in every frame, so the comparison is not between two empty backgrounds.
    EXPECT_FALSE(drawn.Buffer() == empty.Buffer());
  }
}

TEST_F(DeviceSimulatorDrawingTest, ADisposedPictureLeavesTheCameraPicture) {
  DeviceSimulator sim;
  steps_.push_back([](DeviceSimulator& s) { s.PlacePicture("near", {{0, 0, 0.3f}, kFacingCamera}); });
  steps_.back()(sim);
  const ar::Image shown = Frame(sim, 1);
  near_->Dispose();
  const int before = sim.FreshDraws();
  const ar::Image gone = Frame(sim, 2);
  EXPECT_EQ(sim.FreshDraws() - before, 1);
  EXPECT_FALSE(shown.Buffer() == gone.Buffer());
  EXPECT_TRUE(gone.Buffer() == Fresh(2).Buffer());
}

}  // namespace
