#pragma once
// A test's engine with the device simulator, the main camera and an AR session on it. The simulator says
// what is tracked (the oracle tracking mode): these tests check what the package does with it.

#include "platform/ar/ar_session.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "tests/support/engine_fixture.h"

namespace armod::testing {

class ArSessionTest : public EngineTest {
 protected:
  ArSessionTest() : sim_(ar::sim::DeviceSimulator::Install(Engine())) {
    ar::ArSystem::Of(Engine()).SetTrackingMode(ar::ImageTrackingMode::Oracle);
    auto& cameraObject = Engine().CreateObject("Camera");
    cameraObject.SetTag("MainCamera");
    camera_ = cameraObject.AddComponent<engine::Camera>();
    session_ = Engine().CreateObject("Session").AddComponentWith<ar::ArSession>(
        [&](ar::ArSession& s) { s.camera = camera_; });
  }

  ar::sim::DeviceSimulator& sim_;
  engine::Camera* camera_;
  ar::ArSession* session_;
};

}  // namespace armod::testing
