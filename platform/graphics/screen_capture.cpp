#include "platform/graphics/screen_capture.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/assets/image_codec.h"
#include "platform/engine/engine.h"
#include "platform/graphics/graphics.h"
#include "platform/io/background_worker.h"

namespace graphics {

namespace {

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
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

}  // namespace

// Graphics is made here rather than at the first capture: services must not be made while the engine
// runs their frame hooks.
ScreenCapture::ScreenCapture(engine::Engine& engine) : engine_(engine) {
  engine.Service<Graphics>();
  engine.Service<io::BackgroundWorker>();
}

std::string ScreenCapture::ResolvePath(const std::string& fileName) const {
  const std::size_t first = fileName.find_first_not_of('/');
  const std::string relative = first == std::string::npos ? std::string() : fileName.substr(first);
  return engine::FileService::Combine(engine_.AppDataFolder(), relative);
}

void ScreenCapture::CaptureScreenshot(std::string fileName, Written written) {
  std::string refused;
  if (fileName.empty() || fileName.find_first_not_of('/') == std::string::npos) {
    refused = "screen capture: the file name is empty; nothing is written";
  } else if (ClimbsOut(fileName)) {
    refused = "screen capture: \"" + fileName + "\" leaves the app data folder; nothing is written";
  }
  if (refused.empty()) {
    pending_.push_back({std::move(fileName), std::move(written)});
  } else if (written) {
    written(refused);
  } else {
    engine_.GetLog().Warning(refused);
  }
}

void ScreenCapture::OnEndOfFrame() {
  if (pending_.empty()) return;
  std::vector<Pending> requests = std::move(pending_);
  pending_.clear();
  // The frame keeps only a copy of the screen; encoding and the write run on the background worker, and
  // whoever asked is told on the main thread once the file is whole (or why it is not there).
  auto screen = std::make_shared<const assets::Image>(engine_.Service<Graphics>().Screen());
  auto& worker = engine_.Service<io::BackgroundWorker>();
  for (Pending& request : requests) {
    worker.Enqueue([&engine = engine_, screen, path = ResolvePath(request.fileName),
                    written = std::move(request.written)] {
      std::string error;
      try {
        const std::string ext = LowerExtension(path);
        const auto bytes = ext == ".jpg" || ext == ".jpeg"
                               ? assets::EncodeJpeg(*screen, kJpegQuality)
                               : assets::EncodePng(*screen, assets::PngCompression::Fast);
        engine.Files().WriteAllBytes(path, bytes);
      } catch (const std::exception& e) {
        error = "screen capture to \"" + path + "\" failed: " + e.what();
      }
      if (!written && error.empty()) return;
      engine.PostToMainThread([&engine, written, error] {
        if (written) {
          // One listener that throws must not keep the others from being told.
          engine.Protected([&] { written(error); });
        } else {
          engine.GetLog().Error(error);
        }
      });
    });
  }
}

}  // namespace graphics
