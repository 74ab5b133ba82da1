#pragma once
// Image targets made from photos: a button photographs a region of the screen into the photo folder of the
// app data folder and tracks it at once, with a cube on it; on the next start every picture in that
// folder is a target again. Another button removes every target and deletes the pictures.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/engine/fields.h"
#include "platform/engine/operation.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"

namespace ImageTracking_TargetOnTheFly {

class TargetOnTheFlySample : public engine::Script {
 public:
  static constexpr int kJpegQuality = 80;
  static constexpr float kMessageSeconds = 3;

  engine::Ref<ar::ImageTracker> Filter;
  // The template of the marker put on every target.
  engine::Ref<engine::SceneObject> Cube;
  // A photo has been asked for; clear-all clears it.
  bool creating = false;
  // The app data folder combined with "TargetOnTheFly", set before the first frame.
  std::string directory;
  std::map<std::string, engine::Ref<ar::ImageTarget>> imageTargetDic;

  // Takes a photo at the end of this frame and makes it a target.
  void StartCreateTarget();
  // Destroys every target and deletes the pictures; photos asked for before it are not taken.
  void ClearAllTarget();
  void LoadLocalTargets();
  // The ".jpg", ".bmp" and ".png" files directly in `path` (the extension's case counts), as (file name,
  // full path) in the order the file system lists them.
  std::vector<std::pair<std::string, std::string>> GetImagesWithDir(const std::string& path) const;
  void CreateImageTarget(const std::string& targetName, const std::string& targetPath);

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Filter", Filter);
    v("Cube", Cube);
    v("creating", engine::State(creating));
    v("directory", engine::State(directory));
    v("imageTargetDic", engine::State(imageTargetDic));
  }

 protected:
  void OnBeforeFirstFrame() override;

 private:
  engine::Task TakePhotoCreateTarget();
  // A photo name not on disk, not a target's and not taken before in this run.
  std::string NewPhotoName();

  // Counts the clear-alls, so that a photo is cancelled exactly by a clear-all after its press.
  std::uint64_t clears_ = 0;
};

}  // namespace ImageTracking_TargetOnTheFly
