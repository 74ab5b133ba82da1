#pragma once
// The player's own pictures of what the module drew: a snapshot of the current frame at a path, and the
// frames of a run written into a folder, so a headless run can be looked at afterwards.

#include <filesystem>
#include <string>

namespace engine {
class Engine;
}

namespace armod {

// Writes the screen as it was last drawn to `path`: a JPEG for ".jpg" or ".jpeg", else a PNG. Throws
// std::runtime_error naming the path and the cause.
void SaveScreenPicture(engine::Engine& engine, const std::filesystem::path& path);

class FrameFolder {
 public:
  // Frames go to `folder` (made when missing) as frame-000001.png ...; every `every`th frame from the first.
  // Throws std::runtime_error when the folder cannot be made.
  FrameFolder(std::filesystem::path folder, int every);
  // Called after each frame with its number from 1.
  void AfterFrame(engine::Engine& engine, int frame);
  int Written() const { return written_; }

 private:
  std::filesystem::path folder_;
  int every_;
  int written_ = 0;
};

}  // namespace armod
