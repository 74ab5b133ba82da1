/*
 * Picks the call-out class from the platform the engine reports at run time, and holds the log
 * helper that the logging bridges share.
 */
#include "host_bridge/native_bridge_base.h"

#include "host_bridge/android_bridge.h"
#include "host_bridge/ios_bridge.h"
#include "host_bridge/test_bridge.h"
#include "platform/engine/engine.h"

void NativeBridgeBase::print(engine::Engine& engine, std::string_view message) {
  engine.GetLog().Info(message);
}

std::unique_ptr<NativeBridgeBase> NativeBridgeBase::GetBridge(engine::Engine& engine) {
  switch (engine.Platform().Platform()) {
    case engine::RuntimePlatform::Android:
      return std::make_unique<AndroidBridge>(engine);
    case engine::RuntimePlatform::IPhonePlayer:
      // Needs no engine, since its reports neither log nor call out.
      return std::make_unique<IosBridge>();
    default:
      return std::make_unique<TestBridge>(engine);
  }
}
