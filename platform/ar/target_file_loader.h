#pragma once
// Target data files read and decoded on the engine's worker threads, so the frame never waits for one.
// Each load hands its target, or the error that stopped it, to its caller on the main thread at the start
// of the frame after its decode finished; answers go out in the order the loads were asked for, so what
// their callers log and count keeps that order whichever file is decoded first.

#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/ar/target.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"

namespace ar {

class TargetFileLoader final : public engine::EngineService {
 public:
  // The loaded target, or none and the error that stopped the read or the decode.
  using Done = std::function<void(std::shared_ptr<Target>, std::exception_ptr)>;

  explicit TargetFileLoader(engine::Engine& engine) : engine_(engine) {}
  static TargetFileLoader& Of(engine::Engine& engine) { return engine.Service<TargetFileLoader>(); }

  // Starts reading the target data file at `path` (a caller-side path); `done` hears of it on the main
  // thread, after every load asked for before it.
  void Load(const std::string& path, Done done);

  void OnShutdown() override;

 private:
  struct Pending {
    std::future<std::shared_ptr<Target>> target;
    Done done;
  };
  // On the main thread: answers the loads at the front of the queue that have finished.
  void Answer();

  engine::Engine& engine_;
  std::deque<Pending> pending_;
};

}  // namespace ar
