#pragma once
// Call-outs where no host app exists (the desktop player, the editor): each report becomes one line in the
// engine log, so the module can be exercised and checked without a host.

#include <cstdint>
#include <string>

#include "host_bridge/native_bridge_base.h"

class TestBridge : public NativeBridgeBase {
 public:
  explicit TestBridge(engine::Engine& engine) : engine_(engine) {}

  void SaveToAlbom(const std::string& path) override;
  void KavoStart() override;
  void RecognizeSuccess(const std::string& name, std::int32_t isLocked) override;
  void RecognizeLose() override;
  void OnClickModel(const std::string& name) override;
  void OnModelLoadFinish(const std::string& name, std::int32_t errorCode) override;

 private:
  engine::Engine& engine_;
};
