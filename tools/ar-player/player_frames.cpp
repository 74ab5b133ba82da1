/*
 * Saves the engine's current screen as an image file, either on request or for chosen frames of a
 * run. FrameFolder makes its folder up front, then AfterFrame builds a numbered name and goes
 * through SaveScreenPicture, so write errors are reported alike.
 */
#include "tools/ar-player/player_frames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "platform/assets/image_codec.h"
#include "platform/engine/engine.h"
#include "platform/graphics/graphics.h"

namespace armod {

void SaveScreenPicture(engine::Engine& engine, const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // Lower case lets ".JPG" match; tolower takes an unsigned char because a negative value is
  // undefined for it.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const assets::Image& screen = engine.Service<graphics::Graphics>().Screen();
  const auto bytes = extension == ".jpg" || extension == ".jpeg" ? assets::EncodeJpeg(screen, 90)
                                                                 : assets::EncodePng(screen);
  try {
    engine.Files().WriteAllBytes(path.string(), bytes);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot write " + path.string() + ": " + e.what());
  }
}

FrameFolder::FrameFolder(std::filesystem::path folder, int every)
    : folder_(std::move(folder)), every_(every) {
  if (every_ < 1) throw std::runtime_error("--frames-out-every takes a count of 1 or more");
  std::error_code error;
  // With an error code this call does not throw, so the message below can name the folder.
  std::filesystem::create_directories(folder_, error);
  if (error || !std::filesystem::is_directory(folder_)) {
    throw std::runtime_error("cannot make the frames folder " + folder_.string() +
                             (error ? ": " + error.message() : ""));
  }
}

void FrameFolder::AfterFrame(engine::Engine& engine, int frame) {
  // Numbers start at 1, so the first frame is written: an every_ of 3 picks 1, 4, 7.
  if ((frame - 1) % every_ != 0) return;
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", frame);
  SaveScreenPicture(engine, folder_ / name);
  ++written_;
}

}  // namespace armod
