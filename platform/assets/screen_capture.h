#pragma once
// Screen captures to files of the app data folder, written at the end of the frame that asked for them.
// Reach it with `engine.Service<assets::ScreenCapture>()`.

#include <string>
#include <vector>

#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

namespace assets {

class ScreenCapture : public engine::EngineService {
 public:
  static constexpr int kJpegQuality = 90;

  explicit ScreenCapture(engine::Engine& engine);

  // Queues a capture of the whole screen under `fileName`, relative to the app data folder even when it
  // starts with "/". ".jpg" and ".jpeg" give a JPEG, anything else a PNG. An empty name, or one that
  // climbs out of the app data folder with "..", logs a warning and writes nothing. The folder must exist.
  void CaptureScreenshot(std::string fileName);
  // The file a name is written to.
  std::string ResolvePath(const std::string& fileName) const;

  void OnEndOfFrame() override;

 private:
  engine::Engine& engine_;
  std::vector<std::string> pending_;
};

}  // namespace assets
