/*
 * Builds the full path of a shipped file, turns it into the platform's URL and requests it, in a
 * task that the calling script starts.
 */
#include "platform/ar/shipped_file_reader.h"

#include "platform/ar/path_to_url.h"
#include "platform/assets/asset_archive.h"  // completes the archive handle that requests carry
#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "platform/io/requests.h"

namespace ar {

namespace {
// Path and callback are taken by value so that they live in the coroutine across the wait;
// references to the caller's arguments could dangle once it resumes. The engine is held by
// reference and must outlive the task.
engine::Task ReadTask(engine::Engine& engine, std::string path, BytesCallback onLoaded) {
  const std::string url = PathToUrl(path, engine.Platform().Platform());
  auto request = engine.Service<io::Requests>().Get(url);
  co_await engine::WaitFor(request);
  if (!request->Succeeded()) {
    engine.GetLog().Error("shipped data file '" + path + "' could not be read: " + request->ErrorText());
    co_return;
  }
  if (onLoaded) onLoaded(request->TakeBytes());
}
}  // namespace

engine::TaskHandle ReadShippedFile(engine::Script& caller, std::string relativePath, BytesCallback onLoaded) {
  engine::Engine& engine = caller.GetEngine();
  std::string path = engine::FileService::Combine(engine.ShippedDataFolder(), relativePath);
  return caller.StartTask(ReadTask(engine, std::move(path), std::move(onLoaded)));
}

}  // namespace ar
