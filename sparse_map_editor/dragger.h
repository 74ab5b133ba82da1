#pragma once
// The edit view's pointer work on props: drags a new prop from a grid cell onto the map, selects a prop by
// a tap and outlines it, moves the selection freely with gestures or along the map surface, and deletes it.
// Tells its listeners when a prop is made and just before one is destroyed.

#include "platform/engine/event.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"
#include "platform/engine/task.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/toggle.h"
#include "platform/ui/touch_gesture_controller.h"
#include "sparse_map_editor/map_session.h"

namespace SpatialMap_SparseSpatialMap {

class PropCellController;

class Dragger : public engine::Script {
 public:
  // Until the dragger is created: the template of the outline. From then on: the one hidden outline
  // object, reused for every selection.
  engine::Ref<engine::SceneObject> OutlineTemplate;
  // The free-move control, hidden while a prop is being made.
  engine::Ref<engine::SceneObject> FreeMove;
  // Whether a selected prop's video plays.
  engine::Ref<ui::Toggle> VideoPlayable;

  // A new prop was placed on the map.
  engine::Event<Dragger, engine::Ref<engine::SceneObject>> CreateObject;
  // The selected prop is about to be destroyed.
  engine::Event<Dragger, engine::Ref<engine::SceneObject>> DeleteObject;

  // Hit tests go to this session's localised map; each map the session's worker loads pauses the videos
  // of the session's first map.
  void SetMapSession(MapSessionHandle session);
  // Begins making a prop from the cell's template: the cell's picture follows the finger until the prop
  // shows on the map under it. A creation still pending is discarded first.
  void StartCreate(PropCellController& cell);
  // Places the new prop if it shows on the map (and selects it when someone listens), else discards it.
  void StopCreate();
  void StartEdit(engine::SceneObject* obj);
  void StopEdit();
  void DeleteSelection();
  // Free mode: one and two fingers move the selection in the view plane. Surface mode: one finger slides
  // it along the map. Two fingers scale and rotate it in both.
  void SetFreeMove(bool free);
  void ToggleVideoPlayable(bool playable);

  engine::SceneObject* Candidate() const { return candidate.Get(); }
  engine::SceneObject* Selection() const { return selection.Get(); }
  engine::SceneObject* Outline() const { return OutlineTemplate.Get(); }
  bool IsOnMap() const { return isOnMap; }
  bool IsMoveFree() const { return isMoveFree; }
  ui::Image* Dummy() const { return dummy.Get(); }
  ui::TouchGestureController* TouchControl() const { return touchControl.Get(); }

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("OutlineTemplate", OutlineTemplate);
    v("FreeMove", FreeMove);
    v("VideoPlayable", VideoPlayable);
    v("CreateObject", CreateObject);
    v("DeleteObject", DeleteObject);
  }

 protected:
  void OnCreated() override;
  void OnFrame() override;
  void OnDisabled() override;

 private:
  engine::Task CheckVideo();
  // Destroys a pending candidate without telling anyone, as a creation that never reached StopCreate.
  void DiscardCandidate();
  void EndCreation();
  void ShowCandidate(bool show);
  bool PointerOverUi() const;
  // Where a prop stands on the map point under the first touch, if the map is hit there.
  std::optional<engine::Vector3> PlaceUnderTouch(const engine::SceneObject& prop) const;
  void MakeOutline();
  // Hides the outline and takes it off its prop, so it does not go when the prop goes. While a pass of the
  // engine holds the object tree (the view being left, the scene torn down) the move waits for the start
  // of the next frame.
  void PutAwayOutline();

  engine::Ref<ui::RectTransform> rectTransform;
  engine::Ref<ui::Image> dummy;
  engine::Ref<ui::TouchGestureController> touchControl;
  MapSessionHandle mapSession;
  engine::Ref<engine::SceneObject> candidate;
  engine::Ref<engine::SceneObject> selection;
  bool isOnMap = false;
  bool isMoveFree = true;
  // From StartCreate to the end of that creation, also when the candidate was destroyed meanwhile.
  bool creating_ = false;
  // What the outline object is made from again when it went with a prop.
  engine::Ref<engine::SceneObject> outlineSource_;
  engine::Connection mapLoadConnection_;
};

}  // namespace SpatialMap_SparseSpatialMap
