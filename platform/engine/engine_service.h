#pragma once
// A per-engine module (physics, UI, renderer, AR package...) with hooks at its steps of the frame.

#include <chrono>

namespace engine {

class Camera;

// Where a service's hooks run among the other services' in each step of the frame: lower first, services of
// one order by type name. A service type declares it as `static constexpr ServiceOrder kServiceOrder`;
// without one it is Default.
enum class ServiceOrder : int {
  Device = 0,     // brings in the device's frame
  Sensing = 100,  // reads what the device brought in
  Default = 500,
};

// What a wait for a service's work on other threads found.
enum class IdleWait {
  AlreadyIdle,  // nothing was queued or running
  Waited,       // work finished during the wait; its results may be queued for the main thread
  TimedOut,     // work was still running at the deadline
};

class EngineService {
 public:
  virtual ~EngineService() = default;
  // Frame step (4), before physics: devices such as the AR camera bring in this frame's data; the
  // main-thread queue's device-update flush follows the last service's.
  virtual void OnDeviceUpdate() {}
  virtual void OnPhysicsStep(float /*deltaSeconds*/) {}
  virtual void OnPointerEvents() {}
  // Frame step (7), once every script's late every-frame callback ran: work the scripts queued for the
  // whole frame's worth at once (the picture colourings' paints) is done here, before anything renders.
  virtual void OnLateFrameDone() {}
  virtual void OnRenderCamera(Camera&) {}
  virtual void OnGuiPass() {}
  // After the GUI pass, before end-of-frame tasks: a renderer finishes the frame they may read back.
  virtual void OnFrameDrawn() {}
  virtual void OnEndOfFrame() {}
  // The engine is going away: drop anything that refers to it.
  virtual void OnShutdown() {}
  // Blocks until the work this service runs on other threads is finished (and its results are posted to
  // the main thread), or until `deadline`. Services without threads are always idle.
  virtual IdleWait WaitIdle(std::chrono::steady_clock::time_point /*deadline*/) {
    return IdleWait::AlreadyIdle;
  }
};

}  // namespace engine
