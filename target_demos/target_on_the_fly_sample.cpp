/*
 * Turns photos of the screen into image targets and restores them from the picture folder at the
 * next start. A press starts a task that waits for the end of the frame, reads the pixels and
 * queues the encoding and writing on the background worker, which posts back to the main thread to
 * create the target. The clear counter travels through these stages, so a clear-all at any point
 * between press and target cancels the photo. The target map is keyed by picture file name.
 */
#include "target_demos/target_on_the_fly_sample.h"

#include <array>
#include <memory>

#include "capture/taken_file_names.h"
#include "platform/ar/message_popup.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/graphics/graphics.h"
#include "platform/io/background_worker.h"

namespace ImageTracking_TargetOnTheFly {

namespace {
constexpr const char* kFolderName = "TargetOnTheFly";
constexpr std::array<std::string_view, 3> kPictureExtensions = {".jpg", ".bmp", ".png"};
}  // namespace

void TargetOnTheFlySample::OnBeforeFirstFrame() {
  engine::Engine& engine = GetEngine();
  directory = engine::FileService::Combine(engine.AppDataFolder(), kFolderName);
  // The folder must exist before LoadLocalTargets lists it and before a photo is written into it.
  if (!engine.Files().DirectoryExists(directory)) engine.Files().CreateDirectory(directory);
  LoadLocalTargets();
}

void TargetOnTheFlySample::LoadLocalTargets() {
  for (const auto& [name, path] : GetImagesWithDir(directory)) {
    // Names that already have a target are skipped, so calling this again adds only new pictures.
    if (!imageTargetDic.contains(name)) CreateImageTarget(name, path);
  }
}

std::vector<std::pair<std::string, std::string>> TargetOnTheFlySample::GetImagesWithDir(
    const std::string& path) const {
  std::vector<std::pair<std::string, std::string>> images;
  for (const std::string& file : GetEngine().Files().ListFiles(path)) {
    const std::string extension = engine::FileService::GetExtension(file);
    for (std::string_view wanted : kPictureExtensions) {
      // The extensions differ from each other, so a file matches at most one and is added once
      // although the loop does not stop at a match.
      if (extension == wanted) images.emplace_back(engine::FileService::GetFileName(file), file);
    }
  }
  return images;
}

// The name must be new to the map: assigning over an entry would drop the reference through which
// ClearAllTarget destroys the older object. LoadLocalTargets and NewPhotoName both check for this.
void TargetOnTheFlySample::CreateImageTarget(const std::string& targetName, const std::string& targetPath) {
  engine::Engine& engine = GetEngine();
  engine::SceneObject& object = engine.CreateObject(targetName);
  auto* target = object.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::ImageFile;
    t.imageFileSource.pathType = ar::PathType::Absolute;
    t.imageFileSource.path = targetPath;
    t.imageFileSource.name = targetName;
    t.tracker = Filter;
  });
  imageTargetDic[targetName] = target;
  if (Cube) engine.Instantiate(*Cube, &object.GetTransform());
}

void TargetOnTheFlySample::StartCreateTarget() {
  StartTask(TakePhotoCreateTarget());
}

std::string TargetOnTheFlySample::NewPhotoName() {
  engine::Engine& engine = GetEngine();
  const std::string stem = "photo" + std::to_string(engine::LocalClock::LocalTicks(engine.Clock().Now()));
  // The test covers existing targets and files on disk. A photo still waiting to be written is in
  // neither, which is why the name also goes through the service that remembers names already
  // taken.
  return engine.Service<TakenFileNames>().Take(stem, ".jpg", [&](const std::string& name) {
    return imageTargetDic.contains(name) ||
           engine.Files().Exists(engine::FileService::Combine(directory, name));
  });
}

engine::Task TargetOnTheFlySample::TakePhotoCreateTarget() {
  creating = true;
  // The flag alone could not tell two presses apart. With the counter at 4, a press, a clear-all
  // and a second press in one frame leave creating true and the counter at 5: the first task holds
  // 4 and ends, the second holds 5 and takes its photo.
  const std::uint64_t clearsAtPress = clears_;
  co_await engine::EndOfFrame{};
  if (!creating || clears_ != clearsAtPress) co_return;

  engine::Engine& engine = GetEngine();
  // On a 1920 x 1080 screen the photo is 960 x 540, while the region starts at (384, 216) and
  // measures 1152 x 540, so its last 192 columns are dropped.
  const int width = engine.GetScreen().Width();
  const int height = engine.GetScreen().Height();
  auto photo =
      std::make_shared<assets::Texture2D>(width / 2, height / 2, assets::TextureFormat::RGB24, false);
  // The region is a tenth of the screen wider than the photo: what does not fit is cut off at the right.
  photo->ReadPixels(engine.Service<graphics::Graphics>().ActivePixels(),
                    {width / 5, height / 5, (3 * width) / 5, (3 * height) / 6}, 0, 0);
  const std::string name = NewPhotoName();
  const std::string path = engine::FileService::Combine(directory, name);
  // Encoding and the write run on the background worker; the target is made on the main thread once the
  // file is whole, unless the targets were cleared meanwhile (whose file then goes too).
  engine.Service<io::BackgroundWorker>().Enqueue(
      [&engine, photo, name, path, self = engine::Ref<TargetOnTheFlySample>(this), clearsAtPress] {
        // A failed write is carried over as text, so that logging it and skipping the target both
        // happen on the main thread.
        std::string error;
        try {
          engine.Files().WriteAllBytes(path, photo->EncodeToJpg(kJpegQuality));
        } catch (const std::exception& e) {
          error = e.what();
        }
        engine.PostToMainThread([&engine, name, path, self, clearsAtPress, error] {
          if (!error.empty()) {
            engine.GetLog().Error("the photo " + path + " could not be written: " + error);
            return;
          }
          // The sample may be gone by now, so the reference is tested before its counter is read.
          // The file has to go as well, or the next start would turn it into a target.
          if (!self || self->clears_ != clearsAtPress) {
            try {
              engine.Files().DeleteFile(path);
            } catch (const std::exception& e) {
              engine.GetLog().Warning("cannot delete the photo " + path + ": " + e.what());
            }
            return;
          }
          self->CreateImageTarget(name, path);
          ar::MessagePopup::Of(engine).EnqueueMessage("Image saved to: " + self->directory +
                                                          std::string(engine.Platform().LineBreak()) +
                                                          "Image target generated: " + name,
                                                      kMessageSeconds);
        });
      });
}

void TargetOnTheFlySample::ClearAllTarget() {
  creating = false;
  // Raising the counter cancels photos at every stage; one whose file is not yet on disk for the
  // listing below is deleted by its own callback.
  ++clears_;
  engine::Engine& engine = GetEngine();
  for (auto& [name, target] : imageTargetDic) {
    if (target) engine.Destroy(target->Owner());
  }
  imageTargetDic = {};
  // This goes by the folder and not by the map, so pictures without a target are deleted too,
  // while files with other extensions stay.
  for (const auto& [name, path] : GetImagesWithDir(directory)) engine.Files().DeleteFile(path);
}

engine::OperationList TargetOnTheFlySample::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("StartCreateTarget", &TargetOnTheFlySample::StartCreateTarget),
      engine::MakeOperation("ClearAllTarget", &TargetOnTheFlySample::ClearAllTarget)};
  return kOperations;
}

}  // namespace ImageTracking_TargetOnTheFly
