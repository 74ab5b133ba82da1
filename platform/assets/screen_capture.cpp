/*
 * Captures are asked for at one moment and made at another. A request is only checked and its name
 * queued; the end-of-frame hook then encodes the current screen once per queued name and writes
 * the files. Names that pass the checks are resolved against the app data folder at that later
 * point.
 */
#include "platform/assets/screen_capture.h"

#include <algorithm>
#include <cctype>

#include "platform/assets/graphics.h"
#include "platform/assets/image_codec.h"
#include "platform/engine/engine.h"

namespace assets {

namespace {

// Compares whole segments between slashes or backslashes, so "a..b" passes, while "a/../b" is
// refused even though it would end up inside the folder.
bool ClimbsOut(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string LowerExtension(const std::string& path) {
  std::string ext = engine::FileService::GetExtension(path);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 can be as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

}  // namespace

// Graphics is made here rather than at the first capture: services must not be made while the engine
// runs their frame hooks.
ScreenCapture::ScreenCapture(engine::Engine& engine) : engine_(engine) {
  engine.Service<Graphics>();
}

std::string ScreenCapture::ResolvePath(const std::string& fileName) const {
  // Drops every leading slash, so "//shots/a.png" becomes "shots/a.png" under the folder.
  const std::size_t first = fileName.find_first_not_of('/');
  const std::string relative = first == std::string::npos ? std::string() : fileName.substr(first);
  return engine::FileService::Combine(engine_.AppDataFolder(), relative);
}

void ScreenCapture::CaptureScreenshot(std::string fileName) {
  if (fileName.empty() || fileName.find_first_not_of('/') == std::string::npos) {
    engine_.GetLog().Warning("screen capture: the file name is empty; nothing is written");
    return;
  }
  if (ClimbsOut(fileName)) {
    engine_.GetLog().Warning("screen capture: \"" + fileName +
                             "\" leaves the app data folder; nothing is written");
    return;
  }
  pending_.push_back(std::move(fileName));
}

void ScreenCapture::OnEndOfFrame() {
  if (pending_.empty()) return;
  // Taking the names out first gives each request a single attempt: a failed write is logged below
  // and not tried again next frame.
  const std::vector<std::string> names = std::move(pending_);
  pending_.clear();
  const Image& screen = engine_.Service<Graphics>().Screen();
  for (const std::string& name : names) {
    const std::string path = ResolvePath(name);
    // Caught per name, so one failure doesn't lose the captures queued after it.
    try {
      const std::string ext = LowerExtension(path);
      const auto bytes =
          ext == ".jpg" || ext == ".jpeg" ? EncodeJpeg(screen, kJpegQuality) : EncodePng(screen);
      engine_.Files().WriteAllBytes(path, bytes);
    } catch (const std::exception& e) {
      engine_.GetLog().Error("screen capture to \"" + path + "\" failed: " + e.what());
    }
  }
}

}  // namespace assets
