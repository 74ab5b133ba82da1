#pragma once
// The package's background worker: one thread running queued actions one after another.

#include "platform/assets/background_worker.h"
#include "platform/engine/engine.h"

namespace ar {

inline assets::BackgroundWorker& BackgroundWorker(engine::Engine& engine) {
  return engine.Service<assets::BackgroundWorker>();
}

}  // namespace ar
