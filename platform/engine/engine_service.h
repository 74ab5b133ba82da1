#pragma once
// A per-engine module (physics, UI, renderer, AR package...) with hooks at its steps of the frame.

namespace engine {

class Camera;

class EngineService {
 public:
  virtual ~EngineService() = default;
  // Start of frame step (4), before physics: devices such as the AR camera bring in this frame's data.
  virtual void OnDeviceUpdate() {}
  virtual void OnPhysicsStep(float /*deltaSeconds*/) {}
  virtual void OnPointerEvents() {}
  virtual void OnRenderCamera(Camera&) {}
  virtual void OnGuiPass() {}
  virtual void OnEndOfFrame() {}
  // The engine is going away: drop anything that refers to it.
  virtual void OnShutdown() {}
};

}  // namespace engine
