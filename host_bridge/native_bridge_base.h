#pragma once
// The call-out object: turns each event the module reports to the host into a call on the running
// platform. One implementation per platform; NativeMessageBridge::GetBridge picks it.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

class NativeBridgeBase {
 public:
  // The six reports, in this order in the table of virtual operations.
  virtual void SaveToAlbom(const std::string& path) = 0;
  virtual void KavoStart() = 0;
  // `isLocked`: 1 for a locked model, 0 otherwise.
  virtual void RecognizeSuccess(const std::string& name, std::int32_t isLocked) = 0;
  virtual void RecognizeLose() = 0;
  virtual void OnClickModel(const std::string& name) = 0;
  // `errorCode`: 0 loaded, -1 failed.
  virtual void OnModelLoadFinish(const std::string& name, std::int32_t errorCode) = 0;

  virtual ~NativeBridgeBase() = default;

  // Writes `message` to the engine's log at information level. The engine is passed in because a call-out
  // belongs to one engine and the module keeps no global one.
  static void print(engine::Engine& engine, std::string_view message);

 protected:
  NativeBridgeBase() = default;
  NativeBridgeBase(const NativeBridgeBase&) = default;
  NativeBridgeBase& operator=(const NativeBridgeBase&) = default;
};
