#include "platform/ar/picture_cache.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/ar/image_convert.h"

namespace ar {

namespace {
bool IsReady(const std::future<Image>& picture) {
  return picture.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
}  // namespace

std::string PictureCache::Stamp(const std::string& path) const {
  std::filesystem::path resolved;
  try {
    resolved = engine_.Files().Resolve(path);
  } catch (const std::exception&) {
    return "";
  }
  // The inode as well: a file replaced by a rename within the file system's time resolution keeps its
  // modification time, and may keep its size.
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0) return "";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

void PictureCache::Prefetch(const std::string& path) {
  std::string stamp = Stamp(path);
  if (stamp.empty()) return;
  std::lock_guard lock(mutex_);
  if (entries_.count(path)) return;
  // The file service only reads here, which is safe beside the main thread; the engine stops its workers
  // before the file service goes.
  const engine::FileService& files = engine_.Files();
  auto decoded = std::make_shared<std::promise<Image>>();
  entries_[path] = {decoded->get_future(), std::move(stamp)};
  engine_.Workers().Submit([this, &files, path, decoded] {
    try {
      decoded->set_value(DecodePicture(files.ReadAllBytes(path)));
    } catch (...) {
      decoded->set_exception(std::current_exception());
    }
    // Told after the result is there, so whoever hears it takes the picture without waiting.
    engine_.PostToMainThread([this, path] { Decoded(path); });
  });
}

void PictureCache::WhenDecoded(const std::string& path, std::function<void()> decoded) {
  const std::string stamp = Stamp(path);
  {
    std::lock_guard lock(mutex_);
    // A picture decoded before its file changed is decoded anew, here too on a worker thread.
    auto it = entries_.find(path);
    if (it != entries_.end() && IsReady(it->second.picture) && it->second.stamp != stamp) entries_.erase(it);
  }
  Prefetch(path);
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it != entries_.end() && !IsReady(it->second.picture)) {
      waiting_[path].push_back(std::move(decoded));
      return;
    }
  }
  decoded();
}

void PictureCache::Decoded(const std::string& path) {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    auto waiting = waiting_.find(path);
    if (waiting == waiting_.end()) return;
    // A later prefetch of the same path, still running, tells its own end.
    auto it = entries_.find(path);
    if (it != entries_.end() && !IsReady(it->second.picture)) return;
    ready = std::move(waiting->second);
    waiting_.erase(waiting);
  }
  // Each one asks again: the first takes this decode, one after it gets a decode of its own, and a file
  // that changed while it was decoded is decoded anew.
  for (auto& call : ready) engine_.Protected([&] { WhenDecoded(path, std::move(call)); });
}

std::optional<Image> PictureCache::Take(const std::string& path) {
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    entry = std::move(it->second);
    entries_.erase(it);
  }
  if (entry.stamp != Stamp(path)) return std::nullopt;
  return entry.picture.get();
}

void PictureCache::Forget(const std::string& path) {
  std::lock_guard lock(mutex_);
  entries_.erase(path);
}

void PictureCache::OnShutdown() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  waiting_.clear();
}

}  // namespace ar
