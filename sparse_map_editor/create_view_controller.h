#pragma once
// The create view: the user scans a new map, names it, takes a preview picture and uploads it; a failed
// upload can be retried or cancelled, a successful one returns to the main view.

#include <memory>
#include <string>

#include "platform/assets/texture2d.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"
#include "platform/engine/task.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "sparse_map_editor/map_session.h"

namespace SpatialMap_SparseSpatialMap {

class CreateViewController : public engine::Script {
 public:
  // Save is usable once the built map holds more points than this.
  static constexpr std::size_t kMinPoints = 20;
  static constexpr float kPopupGrowth = 6;
  static constexpr float kStatusPeriod = 1;
  static constexpr int kStatusDots = 3;
  static constexpr const char* kStatusText = "Upload and Generate Map";

  engine::Ref<engine::SceneObject> Tips;
  engine::Ref<engine::SceneObject> UploadPopup;
  engine::Ref<engine::SceneObject> InfoWithPreview;
  engine::Ref<engine::SceneObject> InfoWithoutPreview;
  engine::Ref<ui::InputField> MapNameInput;
  engine::Ref<ui::Button> UploadOKButton;
  engine::Ref<ui::Button> UploadCancelButton;
  engine::Ref<ui::Button> SaveButton;
  engine::Ref<ui::Button> TipsButton;
  engine::Ref<ui::Button> SnapshotButton;
  engine::Ref<ui::Toggle> PreviewToggle;
  engine::Ref<ui::RawImage> PreviewImage;
  engine::Ref<ui::Image> PreviewImageBorder;
  engine::Ref<ui::Text> SaveStatus;
  // Hidden while the upload popup is open, so an upload is never left behind.
  engine::Ref<ui::Button> BackButton;

  void SetMapSession(MapSessionHandle session) { mapSession = std::move(session); }
  void Save();
  void ShowTips();
  void Snapshot();
  void TogglePreview(bool enable);
  void TogglePreview();
  void OnMapNameChange(std::string name);
  void Upload();
  // Closes the popup without uploading: the view is back to scanning and the map grows again.
  void CancelUpload();

  const std::string& MapName() const { return mapName; }
  bool WithPreview() const { return withPreview; }
  const assets::Texture2D* CapturedImage() const { return capturedImage.get(); }

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Tips", Tips);
    v("UploadPopup", UploadPopup);
    v("InfoWithPreview", InfoWithPreview);
    v("InfoWithoutPreview", InfoWithoutPreview);
    v("MapNameInput", MapNameInput);
    v("UploadOKButton", UploadOKButton);
    v("UploadCancelButton", UploadCancelButton);
    v("SaveButton", SaveButton);
    v("TipsButton", TipsButton);
    v("SnapshotButton", SnapshotButton);
    v("PreviewToggle", PreviewToggle);
    v("PreviewImage", PreviewImage);
    v("PreviewImageBorder", PreviewImageBorder);
    v("SaveStatus", SaveStatus);
    v("BackButton", BackButton);
  }

 protected:
  void OnEnabled() override;
  void OnFrame() override;

 private:
  static engine::Task ShowPopup(engine::Ref<engine::SceneObject> popup, engine::Vector3 scale);
  void StartUploadUI();
  void StopUploadUI();
  void SetUploadControlsUsable(bool usable);
  void SetOkLabel(const std::string& label);
  engine::Task Saving();
  engine::Task SavingStatus();
  ar::SparseSpatialMapWorker* Worker() const;

  MapSessionHandle mapSession;
  bool isTipsOn = false;
  bool withPreview = true;
  std::string mapName;
  std::unique_ptr<assets::Texture2D> capturedImage;
  int uploadingTime = 0;
};

}  // namespace SpatialMap_SparseSpatialMap
