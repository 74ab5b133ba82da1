#pragma once
// The reports the module gives the host, as data: one event for each call-out, raised just before the
// call-out is made, so a host that takes events sees them in the order the call-outs happen. Only a host that
// asks gets them (a listener on the engine's HostEvents); the platform's call-outs go on as before.

#include <functional>
#include <string>

#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

struct HostEvent {
  enum class Kind { Started, ModelLoaded, Recognized, Lost, ModelTapped, SnapshotSaved };
  Kind kind = Kind::Started;
  // The model's name; the snapshot's path for SnapshotSaved; empty for Started and Lost.
  std::string name;
  // ModelLoaded: 0 loaded, -1 failed.
  int code = 0;
  // Recognized: the model is locked.
  bool locked = false;
};

class HostEvents final : public engine::EngineService {
 public:
  explicit HostEvents(engine::Engine& /*engine*/) {}
  using Listener = std::function<void(const HostEvent&)>;
  // An empty listener stops the events.
  void SetListener(Listener listener) { listener_ = std::move(listener); }
  void Raise(const HostEvent& event) const {
    if (listener_) listener_(event);
  }

 private:
  Listener listener_;
};
