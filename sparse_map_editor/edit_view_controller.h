#pragma once
// The edit view: furnishes one localised map with props. It keeps the map's list of live props in step
// with what the prop placement creates and deletes, and on Save writes every live prop's transform
// relative to the map into the map's metadata file.

#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"
#include "sparse_map_editor/dragger.h"
#include "sparse_map_editor/map_meta.h"
#include "sparse_map_editor/map_session.h"

namespace SpatialMap_SparseSpatialMap {

class EditViewController : public engine::Script {
 public:
  static constexpr const char* kNotLoadedText = "The map has not loaded yet";

  // The prop placement of this view.
  engine::Ref<Dragger> PropDragger;
  engine::Ref<engine::SceneObject> Tips;

  // Takes the session's first map as the one being edited (the session must hold one) and hands the
  // session on to the prop placement.
  void SetMapSession(MapSessionHandle session);
  void ShowTips();
  // Writes the live props of the map, in list order, with their local values, then the stored props that
  // could not be shown, as they were read. Nothing without a map, or (told in a popup) before the map
  // has loaded or after its load failed; a failed write is told in a popup.
  void Save();

  // The map being edited; none before SetMapSession, and none once its session is disposed, so a Save
  // after leaving the view never writes a map whose props are gone.
  MapSession::MapData* MapData() const;
  bool TipsOn() const { return isTipsOn; }

  // The prop placement's events reach the view here.
  void OnCreateObject(engine::SceneObject* obj);
  void OnDeleteObject(engine::SceneObject* obj);

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("PropDragger", PropDragger);
    v("Tips", Tips);
    v("isTipsOn", engine::State(isTipsOn));
  }

 protected:
  void OnCreated() override;
  void OnEnabled() override;

 private:
  MapSessionHandle mapSession;
  bool hasMap_ = false;
  bool isTipsOn = false;
};

}  // namespace SpatialMap_SparseSpatialMap
