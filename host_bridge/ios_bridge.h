#pragma once
// iOS call-outs: the host learns nothing through them, so every report returns at once, silently.

#include <cstdint>
#include <string>

#include "host_bridge/native_bridge_base.h"

class IosBridge : public NativeBridgeBase {
 public:
  void SaveToAlbom(const std::string& path) override;
  void KavoStart() override;
  void RecognizeSuccess(const std::string& name, std::int32_t isLocked) override;
  void RecognizeLose() override;
  void OnClickModel(const std::string& name) override;
  void OnModelLoadFinish(const std::string& name, std::int32_t errorCode) override;
};
