#pragma once
// Switches the editor's four views, owns the AR session object and the map session of the view that runs,
// keeps the maps selected in the main view and writes the status panel every frame.

#include <memory>

#include "platform/ar/ar_session.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/engine_static.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "sparse_map_editor/map_meta.h"
#include "sparse_map_editor/map_session.h"

namespace SpatialMap_SparseSpatialMap {

class MainViewController;
class CreateViewController;
class EditViewController;

class ViewManager : public engine::Script {
 public:
  static constexpr const char* kClearCacheOnlyCaption = "Delete only maps caches";
  static constexpr const char* kClearAllCaption = "Delete all maps and caches";

  // The live view manager, per engine.
  static inline engine::EngineStatic<engine::Ref<ViewManager>> Instance{"ViewManager.Instance"};

  // Template of the AR session object: an AR session with a motion-tracking camera and a sparse map worker.
  engine::Ref<engine::SceneObject> LumoSession;
  engine::Ref<ar::SparseSpatialMap> MapControllerTemplate;
  engine::Ref<MainViewController> MainView;
  engine::Ref<CreateViewController> CreateView;
  engine::Ref<EditViewController> EditView;
  engine::Ref<engine::SceneObject> PreviewView;
  engine::Ref<ui::Text> Status;
  engine::Ref<ui::Toggle> EditPointCloudUI;
  engine::Ref<ui::Toggle> PreviewPointCloudUI;
  engine::Ref<ui::Text> RecycleBinText;
  bool MainViewRecycleBinClearMapCacheOnly = false;

  // Keeps the list; Preview is usable with at least one map, Edit with exactly one.
  void SelectMaps(MapMetaList maps);
  void LoadMainView();
  void LoadCreateView();
  void LoadEditView();
  void LoadPreviewView();
  void ShowParticle(bool show);

  const MapMetaList& SelectedMaps() const { return selectedMaps; }
  MapSessionHandle Session() const { return MapSessionHandle(mapSession); }
  engine::SceneObject* SessionObject() const { return lumoObject.Get(); }

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("LumoSession", LumoSession);
    v("MapControllerTemplate", MapControllerTemplate);
    v("MainView", MainView);
    v("CreateView", CreateView);
    v("EditView", EditView);
    v("PreviewView", PreviewView);
    v("Status", Status);
    v("EditPointCloudUI", EditPointCloudUI);
    v("PreviewPointCloudUI", PreviewPointCloudUI);
    v("RecycleBinText", RecycleBinText);
    v("MainViewRecycleBinClearMapCacheOnly", MainViewRecycleBinClearMapCacheOnly);
    v("lumoObject", engine::State(lumoObject));
    v("session", engine::State(session));
    v("vioCamera", engine::State(vioCamera));
    v("mapFrameFilter", engine::State(mapFrameFilter));
  }

 protected:
  void OnCreated() override;
  void OnBeforeFirstFrame() override;
  void OnFrame() override;
  void OnDestroyed() override;

 private:
  void CreateSession();
  void DestroySession();
  void ShowView(engine::SceneObject* view);

  engine::Ref<engine::SceneObject> lumoObject;
  engine::Ref<ar::ArSession> session;
  engine::Ref<ar::MotionTrackingCamera> vioCamera;
  engine::Ref<ar::SparseSpatialMapWorker> mapFrameFilter;
  MapMetaList selectedMaps;
  std::shared_ptr<MapSession> mapSession;
};

}  // namespace SpatialMap_SparseSpatialMap
