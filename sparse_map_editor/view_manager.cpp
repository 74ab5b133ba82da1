/*
 * Builds and tears down the AR session as the editor moves between its views. Loading the create,
 * edit or preview view makes a session from the template, prepares its maps and only then
 * activates the view; loading the main view ends the session and empties the selection. The map
 * session is given a pointer to the selection kept here, so the maps must be selected before the
 * edit or preview view loads. Each frame the status panel is written afresh from the session's
 * components.
 */
#include "sparse_map_editor/view_manager.h"

#include <string>

#include "platform/ar/ar_types.h"
#include "platform/ar/world_root.h"
#include "platform/engine/engine.h"
#include "sparse_map_editor/create_view_controller.h"
#include "sparse_map_editor/edit_view_controller.h"
#include "sparse_map_editor/main_view_controller.h"

namespace SpatialMap_SparseSpatialMap {

namespace {

// Gives null for an unset reference, so a scene may leave a view out: Hide and ShowView both skip
// null.
template <class T>
engine::SceneObject* ObjectOf(const engine::Ref<T>& component) {
  return component ? &component->Owner() : nullptr;
}

void Hide(engine::SceneObject* view) {
  if (view) view->SetActive(false);
}

}  // namespace

engine::OperationList ViewManager::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("LoadMainView", &ViewManager::LoadMainView),
      engine::MakeOperation("LoadCreateView", &ViewManager::LoadCreateView),
      engine::MakeOperation("LoadEditView", &ViewManager::LoadEditView),
      engine::MakeOperation("LoadPreviewView", &ViewManager::LoadPreviewView),
      engine::MakeOperation("ShowParticle", &ViewManager::ShowParticle),
  };
  return kOperations;
}

void ViewManager::OnCreated() {
  Instance.Set(GetEngine(), this);
  // All four views start hidden, whatever state the scene stores them in; OnBeforeFirstFrame then
  // brings up the main view alone.
  Hide(ObjectOf(MainView));
  Hide(ObjectOf(CreateView));
  Hide(ObjectOf(EditView));
  Hide(PreviewView.Get());
  if (RecycleBinText)
    RecycleBinText->text = MainViewRecycleBinClearMapCacheOnly ? kClearCacheOnlyCaption : kClearAllCaption;
}

void ViewManager::OnBeforeFirstFrame() {
  LoadMainView();
}

void ViewManager::OnDestroyed() {
  DestroySession();
}

void ViewManager::ShowView(engine::SceneObject* view) {
  if (view) view->SetActive(true);
}

void ViewManager::SelectMaps(MapMetaList maps) {
  // The running map session holds this member's address, so the list's content is replaced while
  // the member stays where it is.
  selectedMaps = std::move(maps);
  if (MainViewController* main = MainView.Get()) {
    // An empty list turns both buttons off, one map turns both on, and three maps leave only
    // Preview on.
    main->EnablePreview(!selectedMaps.empty());
    main->EnableEdit(selectedMaps.size() == 1);
  }
}

// Overwrites the session references without ending an earlier session, so LoadMainView has to run
// between two calls.
void ViewManager::CreateSession() {
  engine::Engine& engine = GetEngine();
  if (!LumoSession) {
    engine.GetLog().Error("ViewManager: there is no AR session template (LumoSession)");
    // Even without a template a map session is made, with no worker, because the Load methods use
    // mapSession without a null check.
    mapSession = std::make_shared<MapSession>(engine, nullptr, &selectedMaps);
    return;
  }
  engine::SceneObject& object = engine.Instantiate(*LumoSession);
  object.SetActive(true);
  lumoObject = &object;
  session = object.GetComponentInChildren<ar::ArSession>();
  vioCamera = object.GetComponentInChildren<ar::MotionTrackingCamera>();
  mapFrameFilter = object.GetComponentInChildren<ar::SparseSpatialMapWorker>();
  const std::string name = LumoSession->Name();
  // A missing part is logged but stops nothing: without the AR session the status panel stays
  // blank, without the camera or worker its lines show "-".
  if (!session)
    engine.GetLog().Error("ViewManager: the AR session template \"" + name + "\" has no AR session");
  if (!vioCamera)
    engine.GetLog().Error("ViewManager: the AR session template \"" + name +
                          "\" has no motion-tracking camera");
  if (!mapFrameFilter)
    engine.GetLog().Error("ViewManager: the AR session template \"" + name + "\" has no sparse map worker");
  mapSession = std::make_shared<MapSession>(engine, mapFrameFilter.Get(), &selectedMaps);
}

void ViewManager::DestroySession() {
  // The map session goes first because it was given a pointer to the worker that lives on the
  // session object. With nothing running each step is skipped or has no effect, as on the first
  // LoadMainView.
  if (mapSession) {
    mapSession->Dispose();
    mapSession.reset();
  }
  if (engine::SceneObject* object = lumoObject.Get()) GetEngine().Destroy(*object);
  lumoObject = nullptr;
  session = nullptr;
  vioCamera = nullptr;
  mapFrameFilter = nullptr;
}

void ViewManager::LoadMainView() {
  DestroySession();
  // Cleared only after the session has ended, since the map session points at this list.
  SelectMaps({});
  ShowView(ObjectOf(MainView));
}

void ViewManager::LoadCreateView() {
  CreateSession();
  if (MapControllerTemplate) mapSession->SetupMapBuilder(*MapControllerTemplate);
  if (CreateViewController* create = CreateView.Get()) create->SetMapSession(MapSessionHandle(mapSession));
  ShowView(ObjectOf(CreateView));
}

void ViewManager::LoadEditView() {
  CreateSession();
  if (MapControllerTemplate) mapSession->LoadMapMeta(*MapControllerTemplate, true);
  if (EditViewController* edit = EditView.Get()) edit->SetMapSession(MapSessionHandle(mapSession));
  ShowView(ObjectOf(EditView));
  // ShowParticle changes only maps the session already holds, so a toggle wired to it has to be
  // set after the maps are loaded.
  if (EditPointCloudUI) EditPointCloudUI->SetIsOn(true);
}

void ViewManager::LoadPreviewView() {
  CreateSession();
  if (MapControllerTemplate) mapSession->LoadMapMeta(*MapControllerTemplate, false);
  ShowView(PreviewView.Get());
  if (PreviewPointCloudUI) PreviewPointCloudUI->SetIsOn(false);
}

void ViewManager::ShowParticle(bool show) {
  if (!mapSession) return;
  for (MapSession::MapData& data : mapSession->Maps) {
    if (ar::SparseSpatialMap* map = data.Controller.Get()) map->showPointCloud = show;
  }
}

void ViewManager::OnFrame() {
  if (!Status) return;
  ar::ArSession* arSession = session.Get();
  if (!arSession) {
    Status->text.clear();
    return;
  }
  ar::MotionTrackingCamera* camera = vioCamera.Get();
  ar::SparseSpatialMapWorker* worker = mapFrameFilter.Get();
  ar::SparseSpatialMap* localized = worker ? worker->LocalizedMap() : nullptr;
  // A localized map can be without info: name and ID then show "-", while the point count is still
  // written.
  const bool hasInfo = localized && localized->MapInfo();
  const std::string lineBreak(GetEngine().Platform().LineBreak());
  const auto name = [](auto value) { return std::string(ar::Name(value)); };
  std::string text = "VIO Device";
  text += lineBreak + "\tType: " + (camera && camera->Device() ? name(camera->Device()->type) : "-");
  text +=
      lineBreak + "\tTracking Status: " + (arSession->worldRoot ? name(arSession->worldRoot->Status()) : "-");
  text += lineBreak + "Sparse Spatial Map";
  text += lineBreak + "\tWorking Mode: " + (worker ? name(worker->WorkingMode()) : "-");
  text += lineBreak + "\tLocalization Mode: " +
          (worker ? name(worker->Localizer()->LocalizerConfig.localizationMode) : "-");
  text += lineBreak + "Localized Map";
  text += lineBreak + "\tName: " + (hasInfo ? localized->MapInfo()->Name : "-");
  text += lineBreak + "\tID: " + (hasInfo ? localized->MapInfo()->ID : "-");
  text += lineBreak +
          "\tPoint Cloud Count: " + (localized ? std::to_string(localized->PointCloud().size()) : "-");
  Status->text = std::move(text);
  // The point cloud toggles are shown only while a map is localized.
  if (EditPointCloudUI) EditPointCloudUI->Owner().SetActive(localized != nullptr);
  if (PreviewPointCloudUI) PreviewPointCloudUI->Owner().SetActive(localized != nullptr);
}

}  // namespace SpatialMap_SparseSpatialMap
