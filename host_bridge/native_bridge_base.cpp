/*
 * Implements the logging helper, which is static and so needs no bridge instance.
 */
#include "host_bridge/native_bridge_base.h"

#include "platform/engine/engine.h"

void NativeBridgeBase::print(engine::Engine& engine, std::string_view message) {
  engine.GetLog().Info(message);
}
