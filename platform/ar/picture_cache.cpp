#include "platform/ar/picture_cache.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "platform/ar/image_convert.h"

namespace ar {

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
  // The file service only reads here, which is safe beside the main thread.
  const engine::FileService& files = engine_.Files();
  entries_[path] = {
      std::async(std::launch::async, [&files, path] { return DecodePicture(files.ReadAllBytes(path)); })
          .share(),
      std::move(stamp)};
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

engine::IdleWait PictureCache::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  std::vector<std::shared_future<Image>> pending;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [path, entry] : entries_) {
      if (entry.picture.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        pending.push_back(entry.picture);
    }
  }
  for (const auto& picture : pending) {
    if (picture.wait_until(deadline) != std::future_status::ready) return engine::IdleWait::TimedOut;
  }
  return pending.empty() ? engine::IdleWait::AlreadyIdle : engine::IdleWait::Waited;
}

void PictureCache::OnShutdown() {
  std::map<std::string, Entry> pending;
  {
    std::lock_guard lock(mutex_);
    pending.swap(entries_);
  }
  for (auto& [path, entry] : pending) entry.picture.wait();
}

}  // namespace ar
