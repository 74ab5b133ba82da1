#pragma once
// Target pictures decoded ahead of time on the engine's worker threads. A loader that knows a picture's path
// early (while it waits for an archive, say) asks for it; the image target that needs it later asks to hear
// when it is decoded, and then takes it without waiting. The result is the same as a decode on the spot. A
// prefetch that is forgotten, or still running when the engine goes, is never waited for: its job finishes
// on its own (the engine's drain, Engine::WaitIdle, waits for it like any other job).

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/image.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"

namespace ar {

class PictureCache final : public engine::EngineService {
 public:
  explicit PictureCache(engine::Engine& engine) : engine_(engine) {}
  static PictureCache& Of(engine::Engine& engine) { return engine.Service<PictureCache>(); }

  // Starts decoding the picture file at `path` (a caller-side path) unless that is under way.
  void Prefetch(const std::string& path);
  // The decoded picture of `path` if one was fetched and the file has not changed since; it is handed over
  // and forgotten. Throws what the decode threw.
  std::optional<Image> Take(const std::string& path);
  // Drops a prefetch that will not be taken.
  void Forget(const std::string& path);
  // Prefetches the picture of `path` and calls `decoded` on the main thread once Take has it without
  // waiting: at once if it has, else at the start of the frame after the decode finished (an error it
  // raises is logged). A picture whose file changed since its decode, or that another caller has taken,
  // is decoded again first. A file that cannot be prefetched (a missing one, say) is decoded on the spot
  // by whoever takes it, so `decoded` is called at once.
  void WhenDecoded(const std::string& path, std::function<void()> decoded);

  void OnShutdown() override;

 private:
  struct Entry {
    // Taken once, so the decoded pixels are moved out, never copied.
    std::future<Image> picture;
    std::string stamp;
  };
  // Size and modification time, so a file replaced after the prefetch is decoded again.
  std::string Stamp(const std::string& path) const;
  // On the main thread, after a decode of `path` finished.
  void Decoded(const std::string& path);

  engine::Engine& engine_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, std::vector<std::function<void()>>> waiting_;
};

}  // namespace ar
