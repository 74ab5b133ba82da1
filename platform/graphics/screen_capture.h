#pragma once
// Screen captures to files of the app data folder: the screen as the frame that asked for them ends, encoded
// and written on the background worker.
// Reach it with `engine.Service<graphics::ScreenCapture>()`.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

namespace graphics {

class ScreenCapture : public engine::EngineService {
 public:
  static constexpr int kJpegQuality = 90;

  explicit ScreenCapture(engine::Engine& engine);

  // Told once how a capture ended: `error` is empty once the file is whole on disk, else it says why
  // nothing was written, naming the file.
  using Written = std::function<void(const std::string& error)>;

  // Queues a capture of the whole screen under `fileName`, relative to the app data folder even when it
  // starts with "/". ".jpg" and ".jpeg" give a JPEG, anything else a PNG. An empty name, or one that
  // climbs out of the app data folder with "..", writes nothing. The folder must exist.
  // Without `written`, a failure is logged (a refused name as a warning); with it, `written` is told
  // instead: at once for a refused name, else on the main thread at the start of a later frame, once the
  // file is whole (the frame after, when the frames wait for the engine's other threads).
  void CaptureScreenshot(std::string fileName, Written written = {});
  // The file a name is written to.
  std::string ResolvePath(const std::string& fileName) const;

  void OnEndOfFrame() override;

 private:
  engine::Engine& engine_;
  struct Pending {
    std::string fileName;
    Written written;
  };
  std::vector<Pending> pending_;
};

}  // namespace graphics
