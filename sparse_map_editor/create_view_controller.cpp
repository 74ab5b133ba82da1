/*
 * Runs the screen on which a new map is captured, named and saved. While mapping, each frame
 * decides whether the save button may be pressed; Save then pauses the map worker, takes a picture
 * and opens a popup, and CancelUpload undoes that. Upload hands the name and optional picture to
 * the session, then starts two tasks that poll it, one animating the status text and one acting on
 * the result. The session is looked up afresh at each use, so its disappearance ends the polling
 * instead of leaving the tasks waiting.
 */
#include "sparse_map_editor/create_view_controller.h"

#include <optional>
#include <variant>
#include <vector>

#include "platform/ar/image.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "sparse_map_editor/one_shot.h"
#include "sparse_map_editor/view_manager.h"

namespace SpatialMap_SparseSpatialMap {

namespace {

void Show(const engine::Ref<engine::SceneObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

template <class T>
void ShowOwner(const engine::Ref<T>& component, bool shown) {
  if (component) component->Owner().SetActive(shown);
}

template <class T>
void SetUsable(const engine::Ref<T>& control, bool usable) {
  if (control) control->SetInteractable(usable);
}

}  // namespace

engine::OperationList CreateViewController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("Save", &CreateViewController::Save),
      engine::MakeOperation("ShowTips", &CreateViewController::ShowTips),
      engine::MakeOperation("Snapshot", &CreateViewController::Snapshot),
      // With the toggle's new state from its change, without an argument from a tap on the picture.
      {"TogglePreview",
       [](engine::Object& target, const engine::Value& value) {
         // The cast is unchecked, so this entry is valid only for targets of this class.
         auto& view = static_cast<CreateViewController&>(target);
         if (const bool* enable = std::get_if<bool>(&value)) {
           view.TogglePreview(*enable);
         } else {
           view.TogglePreview();
         }
       }},
      engine::MakeOperation("OnMapNameChange", &CreateViewController::OnMapNameChange),
      engine::MakeOperation("Upload", &CreateViewController::Upload),
      engine::MakeOperation("CancelUpload", &CreateViewController::CancelUpload),
  };
  return kOperations;
}

ar::SparseSpatialMapWorker* CreateViewController::Worker() const {
  std::shared_ptr<MapSession> session = mapSession.Get();
  return session ? session->MapWorker.Get() : nullptr;
}

void CreateViewController::OnEnabled() {
  ShowOwner(TipsButton, true);
  ShowOwner(SaveButton, true);
  ShowOwner(BackButton, true);
  // Saving starts out blocked; OnFrame unlocks it once its conditions hold.
  SetUsable(SaveButton, false);
  if (PreviewToggle) PreviewToggle->SetIsOn(true);
  Show(Tips, false);
  isTipsOn = false;
  StopUploadUI();
  if (UploadPopup) {
    UploadPopup->GetTransform().SetLocalScale(engine::Vector3(0));
    UploadPopup->SetActive(false);
  }
  // A failed save leaves the label at "Retry", so it is put back here.
  SetOkLabel("OK");
}

void CreateViewController::OnFrame() {
  if (!SaveButton) return;
  // In the editor saving is possible without a point cloud. Elsewhere it takes a localized map
  // with strictly more than kMinPoints points, and the button locks again if that stops being
  // true.
  bool usable = GetEngine().Platform().IsEditor();
  if (ar::SparseSpatialMapWorker* worker = Worker()) {
    if (ar::SparseSpatialMap* map = worker->LocalizedMap())
      usable = usable || map->PointCloud().size() > kMinPoints;
  }
  SaveButton->SetInteractable(usable);
}

void CreateViewController::Save() {
  ShowOwner(SaveButton, false);
  ShowOwner(TipsButton, false);
  ShowOwner(BackButton, false);
  Show(UploadPopup, true);
  // The default name goes down to the minute, so two saves within one minute are offered the same
  // name.
  mapName = "Map_" + engine::LocalClock::Format(GetEngine().Clock().NowLocal(), "yyyy-MM-dd_HHmm");
  if (MapNameInput) MapNameInput->SetText(mapName);
  if (ar::SparseSpatialMapWorker* worker = Worker()) worker->SetEnabled(false);
  Snapshot();
  if (UploadPopup) StartTask(ShowPopup(UploadPopup, engine::Vector3(1)));
}

void CreateViewController::CancelUpload() {
  if (UploadPopup) {
    UploadPopup->GetTransform().SetLocalScale(engine::Vector3(0));
    UploadPopup->SetActive(false);
  }
  ShowOwner(SaveButton, true);
  ShowOwner(TipsButton, true);
  ShowOwner(BackButton, true);
  if (ar::SparseSpatialMapWorker* worker = Worker()) worker->SetEnabled(true);
}

// Grows the popup by a share of the target scale each frame, taking about 1 / kPopupGrowth seconds
// from zero whatever the frame rate. The popup is tested again after every wait because it may be
// gone by then.
engine::Task CreateViewController::ShowPopup(engine::Ref<engine::SceneObject> popup, engine::Vector3 scale) {
  while (popup && popup->GetTransform().LocalScale().x < scale.x) {
    engine::Transform& t = popup->GetTransform();
    engine::Vector3 next = t.LocalScale() + scale * kPopupGrowth * popup->GetEngine().Time().deltaTime;
    // A long frame could overshoot, so the last step lands exactly on the target.
    if (next.x > scale.x) next = scale;
    t.SetLocalScale(next);
    co_await engine::NextFrame{};
  }
}

void CreateViewController::Snapshot() {
  engine::Camera* camera = GetEngine().MainCamera();
  if (!camera) return;
  auto* shot = camera->Owner().AddComponent<OneShot>();
  // The picture arrives through a callback, possibly after this view is gone, so the callback
  // holds a Ref and checks it rather than capturing this.
  const engine::Ref<CreateViewController> self(this);
  shot->Shot(true, [self](std::unique_ptr<assets::Texture2D> texture) {
    CreateViewController* view = self.Get();
    if (!view) return;
    // The previous picture goes; the display's handle to it reads as absent until it is set again.
    view->capturedImage = std::move(texture);
    if (view->PreviewImage) view->PreviewImage->texture = view->capturedImage.get();
  });
}

void CreateViewController::TogglePreview(bool enable) {
  withPreview = enable;
  Show(InfoWithPreview, enable);
  Show(InfoWithoutPreview, !enable);
  ShowOwner(PreviewImageBorder, enable);
}

// Flips the toggle control only; withPreview follows when the toggle's change calls the overload
// with the new state. While an upload has the toggle locked, a tap does nothing.
void CreateViewController::TogglePreview() {
  if (PreviewToggle && PreviewToggle->Interactable()) PreviewToggle->SetIsOn(!withPreview);
}

void CreateViewController::OnMapNameChange(std::string name) {
  SetUsable(UploadOKButton, !name.empty());
  mapName = std::move(name);
}

void CreateViewController::ShowTips() {
  isTipsOn = !isTipsOn;
  Show(Tips, isTipsOn);
}

void CreateViewController::Upload() {
  std::shared_ptr<MapSession> session = mapSession.Get();
  if (!session) return;
  std::optional<ar::Image> preview;
  // Without a wanted RGB24 picture the map is still saved, just with no preview.
  if (withPreview && capturedImage && capturedImage->Format() == assets::TextureFormat::RGB24) {
    const auto bytes = capturedImage->RawPixels();
    preview.emplace(capturedImage->Width(), capturedImage->Height(),
                    std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  // Must come before the tasks start: both take a session that is not saving as finished and would
  // end at once.
  session->Save(mapName, preview);
  preview.reset();
  StartUploadUI();
  StartTask(SavingStatus());
  StartTask(Saving());
}

void CreateViewController::SetUploadControlsUsable(bool usable) {
  SetUsable(UploadOKButton, usable);
  SetUsable(PreviewToggle, usable);
  SetUsable(MapNameInput, usable);
  SetUsable(UploadCancelButton, usable);
  SetUsable(SnapshotButton, usable);
}

void CreateViewController::StartUploadUI() {
  SetUploadControlsUsable(false);
  uploadingTime = 0;
}

void CreateViewController::StopUploadUI() {
  if (SaveStatus) SaveStatus->text = kStatusText;
  SetUploadControlsUsable(true);
  uploadingTime = 0;
}

void CreateViewController::SetOkLabel(const std::string& label) {
  if (!UploadOKButton) return;
  if (engine::Transform* child = UploadOKButton->GetTransform().Find("Text")) {
    if (auto* text = child->Owner().GetComponent<ui::Text>()) text->text = label;
  }
}

// Redraws the status every kStatusPeriod seconds until saving ends, then restores the plain text.
engine::Task CreateViewController::SavingStatus() {
  for (;;) {
    std::shared_ptr<MapSession> session = mapSession.Get();
    if (!session || !session->IsSaving()) {
      if (SaveStatus) SaveStatus->text = kStatusText;
      co_return;
    }
    // Locals survive a suspension, so holding the pointer across the wait would keep the session
    // alive.
    session.reset();
    // One dot is always added: uploadingTime 0 shows one dot, 2 shows three, and after kStatusDots
    // dots it wraps to one.
    if (SaveStatus) SaveStatus->text = std::string(kStatusText) + "." + std::string(uploadingTime, '.');
    uploadingTime = (uploadingTime + 1) % kStatusDots;
    co_await engine::WaitSeconds{kStatusPeriod};
  }
}

// Waits frame by frame for the save to end. Success hides this view and returns to the main one; a
// failure or a vanished session unlocks the controls for another try, with name and picture kept.
engine::Task CreateViewController::Saving() {
  for (;;) {
    std::shared_ptr<MapSession> session = mapSession.Get();
    if (!session || !session->IsSaving()) break;
    session.reset();
    co_await engine::NextFrame{};
  }
  std::shared_ptr<MapSession> session = mapSession.Get();
  if (session && session->Saved()) {
    session.reset();
    Owner().SetActive(false);
    if (ViewManager* manager = ViewManager::Instance.Get(GetEngine()).Get()) manager->LoadMainView();
    co_return;
  }
  SetOkLabel("Retry");
  StopUploadUI();
}

}  // namespace SpatialMap_SparseSpatialMap
