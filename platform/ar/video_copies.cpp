/*
 * Writes video bytes to files on a background worker and keeps the outcome of each copy by path.
 * Start queues the write and returns an outcome shared with the worker; Find gives it to later
 * callers. OnDeviceUpdate logs the failures, so the worker itself never touches the log or the two
 * maps.
 */
#include "platform/ar/video_copies.h"

#include <exception>
#include <utility>

#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "platform/engine/log.h"
#include "platform/io/background_worker.h"

namespace ar {

std::shared_ptr<const VideoCopies::Outcome> VideoCopies::Find(const std::string& path) const {
  const auto it = copies_.find(path);
  return it == copies_.end() ? nullptr : it->second;
}

std::shared_ptr<const VideoCopies::Outcome> VideoCopies::Start(std::string path,
                                                               std::vector<std::uint8_t> bytes) {
  auto outcome = std::make_shared<Outcome>();
  copies_[path] = outcome;
  unreported_[path] = outcome;
  // The action owns a copy of the file service (its device root and fault hook), the path and the bytes:
  // nothing of the caller is touched on the worker.
  engine_.Service<io::BackgroundWorker>().Enqueue(
      [files = engine_.Files(), path = std::move(path), bytes = std::move(bytes), outcome] {
        try {
          const std::string folder = engine::FileService::GetDirectoryName(path);
          if (!folder.empty() && !files.DirectoryExists(folder)) files.CreateDirectory(folder);
          // A file already at the path is kept as it is, and the copy counts as done.
          if (!files.FileExists(path)) files.WriteAllBytes(path, bytes);
          outcome->state.store(State::Done, std::memory_order_release);
        } catch (const engine::FileError& error) {
          // The reason is set before the state is stored with release order, so a thread that
          // reads Failed with acquire order also sees the complete text.
          outcome->reason = error.Reason();
          outcome->state.store(State::Failed, std::memory_order_release);
        } catch (const std::exception& error) {
          outcome->reason = error.what();
          outcome->state.store(State::Failed, std::memory_order_release);
        }
      });
  return outcome;
}

void VideoCopies::OnDeviceUpdate() {
  for (auto it = unreported_.begin(); it != unreported_.end();) {
    const State state = it->second->Load();
    if (state == State::Writing) {
      ++it;
      continue;
    }
    if (state == State::Failed) {
      engine_.GetLog().Error("VideoPlayerAgent: cannot copy " + it->first + ": " + it->second->reason);
    }
    // Finished copies leave this list, so a failure is logged once. The outcome stays in copies_,
    // where Find still returns it.
    it = unreported_.erase(it);
  }
}

}  // namespace ar
