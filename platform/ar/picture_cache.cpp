#include "platform/ar/picture_cache.h"

#include <filesystem>

#include "platform/ar/image_convert.h"

namespace ar {

std::string PictureCache::Stamp(const std::string& path) const {
  std::error_code error;
  std::filesystem::path resolved;
  try {
    resolved = engine_.Files().Resolve(path);
  } catch (const std::exception&) {
    return "";
  }
  const auto size = std::filesystem::file_size(resolved, error);
  if (error) return "";
  const auto time = std::filesystem::last_write_time(resolved, error);
  if (error) return "";
  return std::to_string(size) + ":" + std::to_string(time.time_since_epoch().count());
}

void PictureCache::Prefetch(const std::string& path) {
  std::string stamp = Stamp(path);
  if (stamp.empty()) return;
  std::lock_guard lock(mutex_);
  if (entries_.count(path)) return;
  // The file service only reads here, which is safe beside the main thread.
  const engine::FileService& files = engine_.Files();
  entries_[path] = {std::async(std::launch::async, [&files, path] { return DecodePicture(files.ReadAllBytes(path)); }).share(),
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

void PictureCache::OnShutdown() {
  std::map<std::string, Entry> pending;
  {
    std::lock_guard lock(mutex_);
    pending.swap(entries_);
  }
  for (auto& [path, entry] : pending) entry.picture.wait();
}

}  // namespace ar
