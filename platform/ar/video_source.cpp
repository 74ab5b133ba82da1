/*
 * Decides which URL a player gets for a shipped video and, when a local copy must be made first,
 * spreads that work over several frames. ResolveVideoSource either hands over a URL at once or
 * starts a chain: the shipped file is read, WriteFile passes its bytes to VideoCopies, and
 * WaitForCopy polls the outcome until the URL can be given. Scripts of one engine share
 * VideoCopies, which is how one can wait for a copy that another started.
 */
#include "platform/ar/video_source.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ar/message_popup.h"
#include "platform/ar/path_to_url.h"
#include "platform/ar/shipped_file_reader.h"
#include "platform/ar/video_copies.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "platform/engine/script.h"
#include "platform/engine/task.h"
#include "platform/jni/android_api_level.h"
#include "platform/media/video_player.h"

namespace ar {

namespace {

void GiveUrl(media::VideoPlayer& player, const std::string& path) {
  player.SetUrl(PathToUrl(path, player.GetEngine().Platform().Platform()));
}

// Waits, once per frame, for the copy to be on disk; a failed copy ends the wait (its line is logged once
// for the run by VideoCopies).
engine::Task WaitForCopy(std::shared_ptr<const VideoCopies::Outcome> copy, std::string path,
                         engine::Ref<media::VideoPlayer> player, std::function<void()> onCopied) {
  for (;;) {
    // Read once per pass, so both tests below judge the same state even if the worker changes it
    // in between.
    const VideoCopies::State state = copy->Load();
    if (state == VideoCopies::State::Failed) co_return;
    if (state == VideoCopies::State::Done) break;
    co_await engine::NextFrame{};
  }
  // Tested again after the wait, since the player may have gone away during the frames that
  // passed.
  if (!player) co_return;
  GiveUrl(*player, path);
  if (onCopied) onCopied();
}

void WriteFile(engine::Script& owner, std::string path, std::vector<std::uint8_t> data,
               engine::Ref<media::VideoPlayer> player, std::function<void()> onCopied) {
  engine::Engine& engine = owner.GetEngine();
  // For an empty read no copy is queued and no task started, so the player gets no URL and
  // onCopied does not run.
  if (data.empty()) {
    engine.GetLog().Error("VideoPlayerAgent: cannot copy " + path + ": the shipped video is empty");
    return;
  }
  VideoCopies& copies = VideoCopies::Of(engine);
  // Another screen of this run may have started the same copy meanwhile; it is joined, not repeated.
  std::shared_ptr<const VideoCopies::Outcome> copy = copies.Find(path);
  // A Done copy is started again because the file was missing when ResolveVideoSource looked; if
  // it has appeared since, Start leaves it alone. A Failed one is kept, and WaitForCopy ends at
  // its first test.
  if (!copy || copy->Load() == VideoCopies::State::Done) copy = copies.Start(path, std::move(data));
  owner.StartTask(WaitForCopy(std::move(copy), std::move(path), std::move(player), std::move(onCopied)));
}

}  // namespace

bool IsShippedVideoPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.size() >= 2 && path[1] == ':') return false;  // a drive letter
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    // Whole segments are compared: "a/../b" gives "a", then ".." from start 2 to end 4, and is
    // refused, while "a..b/c" passes. After a trailing slash start equals the size, which substr
    // accepts as an empty segment.
    if (path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..")
      return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

VideoSourceResult ResolveVideoSource(engine::Script& owner, engine::Ref<media::VideoPlayer> player,
                                     std::string_view videoInShippedData, std::function<void()> onCopied) {
  engine::Engine& engine = owner.GetEngine();
  const std::string relative(videoInShippedData);
  if (!IsShippedVideoPath(relative)) {
    engine.GetLog().Error("VideoPlayerAgent: \"" + relative + "\" of " + owner.Owner().Name() +
                          " is not a relative path inside the shipped data folder");
    return VideoSourceResult::Refused;
  }
  if (!player) throw std::runtime_error("VideoPlayerAgent: " + owner.Owner().Name() + " has no video player");

  const bool android = engine.Platform().Platform() == engine::RuntimePlatform::Android;
  std::string path = engine::FileService::Combine(engine.ShippedDataFolder(), relative);
  if (android) {
    path = engine::FileService::Combine(engine.AppDataFolder(), relative);
    const int level = jni::AndroidApiLevel(engine);
    if (level >= kWebVideoApiLevel) {
      MessagePopup::Of(engine).EnqueueMessage(std::string(kWebVideoNotice), kWebVideoNoticeSeconds);
      path = std::string(kSampleVideoBaseUrl) + engine::FileService::GetFileName(relative);
    }
  }
  player->source = media::VideoSource::Url;
  // The prefix is tested before FileExists, so a web URL is not looked up as a local file.
  if (!android || path.starts_with(kWebPathPrefix) || engine.Files().FileExists(path)) {
    GiveUrl(*player, path);
    return VideoSourceResult::Direct;
  }
  // A copy this run already tried and failed stays failed until the next run; one under way is joined.
  if (auto earlier = VideoCopies::Of(engine).Find(path)) {
    // Done falls through to a new read, because FileExists has just found no file at the path.
    const VideoCopies::State state = earlier->Load();
    if (state == VideoCopies::State::Failed) return VideoSourceResult::Copying;
    if (state == VideoCopies::State::Writing) {
      owner.StartTask(
          WaitForCopy(std::move(earlier), std::move(path), std::move(player), std::move(onCopied)));
      return VideoSourceResult::Copying;
    }
  }
  // The callback moves its captures on to WriteFile, hence mutable, and so serves a single call.
  ReadShippedFile(
      owner, relative,
      [&owner, path, player, onCopied = std::move(onCopied)](std::vector<std::uint8_t> bytes) mutable {
        WriteFile(owner, std::move(path), std::move(bytes), std::move(player), std::move(onCopied));
      });
  return VideoSourceResult::Copying;
}

}  // namespace ar
