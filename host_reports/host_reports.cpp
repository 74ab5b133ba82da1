#include "host_reports/host_reports.h"

#include "platform/engine/component.h"
#include "platform/engine/engine_static.h"
#include "platform/engine/ref.h"

namespace {

// Each engine has its own live receiver, so two modules in one process both work.
engine::EngineStatic<engine::Ref<engine::Component>> live{"HostReports.Its",
                                                          engine::EngineStaticKind::EachEngine};

HostReports* Receiver(const engine::Ref<engine::Component>& component) {
  return dynamic_cast<HostReports*>(component.Get());
}

}  // namespace

HostReports* HostReports::Its() {
  return Receiver(live.Get());
}

HostReports* HostReports::Its(engine::Engine& engine) {
  return Receiver(live.Get(engine));
}

void HostReports::SetLive(engine::Engine& engine, engine::Component& self) {
  live.Set(engine, &self);
}
