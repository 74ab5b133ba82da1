#pragma once
// The reports the module's scripts send to the host, and the lookup of the engine's live receiver. The
// host message bridge (host_bridge/) implements them and sits above every script that reports, so the
// scripts (content, capture, interaction) know only this interface and never the bridge.
//
//   if (HostReports* host = HostReports::Its()) host->ReLose();

#include <string>

namespace engine {
class Component;
class Engine;
}  // namespace engine

class HostReports {
 public:
  // The AR scene drew its first frame: the host is told, and the models start loading.
  virtual void UStart() = 0;
  // A model's archive is loaded (`errorCode` 0) or could not be (-1).
  virtual void OnModelLoadFinish(const std::string& name, int errorCode) = 0;
  // A model's picture is recognised; `isLocked` 1 for a locked model, 0 otherwise.
  virtual void ReSucces(const std::string& name, int isLocked) = 0;
  // The recognised picture is lost.
  virtual void ReLose() = 0;
  // The user tapped the model object of that name.
  virtual void OnClickModel(const std::string& name) = 0;

  // The live receiver of the engine whose frame is running (between frames, of the first engine that has
  // one), if one is registered and its object still exists. Each engine has its own.
  static HostReports* Its();
  // The live receiver of `engine`, the same way.
  static HostReports* Its(engine::Engine& engine);

 protected:
  HostReports() = default;
  HostReports(const HostReports&) = default;
  HostReports& operator=(const HostReports&) = default;
  ~HostReports() = default;

  // Makes `self`, the receiver's own component, the engine's live receiver.
  static void SetLive(engine::Engine& engine, engine::Component& self);
};
