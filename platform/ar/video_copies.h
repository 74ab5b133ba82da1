#pragma once
// The copies of shipped videos into the app data folder that the background worker writes in this run, by
// path. A copy that failed is reported once and not tried again until the next run.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"

namespace ar {

class VideoCopies final : public engine::EngineService {
 public:
  enum class State { Writing, Done, Failed };

  // Shared by the worker's action and whoever waits for it, so neither outlives the other's data. The
  // worker writes `reason` before its release store of Failed; read it only after an acquire load saw it.
  struct Outcome {
    std::atomic<State> state{State::Writing};
    std::string reason;
    State Load() const { return state.load(std::memory_order_acquire); }
  };

  explicit VideoCopies(engine::Engine& engine) : engine_(engine) {}
  static VideoCopies& Of(engine::Engine& engine) { return engine.Service<VideoCopies>(); }

  // The copy to `path` started in this run, if any.
  std::shared_ptr<const Outcome> Find(const std::string& path) const;
  // Queues the copy on the package's background worker: the folder part of `path` is created when
  // missing, and the bytes are written (temporary file, sync, rename) only when no file is at `path` yet,
  // so an existing copy is never replaced and an interrupted one never leaves a truncated video behind.
  std::shared_ptr<const Outcome> Start(std::string path, std::vector<std::uint8_t> bytes);

  // Writes one error line for each copy that failed since the last frame.
  void OnDeviceUpdate() override;

 private:
  engine::Engine& engine_;
  std::map<std::string, std::shared_ptr<Outcome>> copies_;
  std::map<std::string, std::shared_ptr<Outcome>> unreported_;
};

}  // namespace ar
