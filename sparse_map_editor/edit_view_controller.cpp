/*
 * Keeps the edited map's list of live props matched to the dragger's create and delete events, and
 * turns that list into the stored record on Save. SetMapSession supplies the session, and each
 * handler then reaches the map through MapData, which looks the session up again and gives null
 * once it is gone. Save rebuilds the whole record from the live list instead of patching the old
 * one.
 */
#include "sparse_map_editor/edit_view_controller.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ar/message_popup.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "sparse_map_editor/map_meta_manager.h"

namespace SpatialMap_SparseSpatialMap {

engine::OperationList EditViewController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("ShowTips", &EditViewController::ShowTips),
      engine::MakeOperation("Save", &EditViewController::Save),
  };
  return kOperations;
}

void EditViewController::SetMapSession(MapSessionHandle session) {
  mapSession = std::move(session);
  std::shared_ptr<MapSession> live = mapSession.Get();
  // Decided once, here: MapData relies on it before calling front(), so a map added to the session
  // later is not picked up until the next call.
  hasMap_ = live && !live->Maps.empty();
  if (live && !hasMap_)
    GetEngine().GetLog().Error("EditViewController: the map session holds no map to edit");
  if (PropDragger) PropDragger->SetMapSession(mapSession);
}

MapSession::MapData* EditViewController::MapData() const {
  if (!hasMap_) return nullptr;
  std::shared_ptr<MapSession> session = mapSession.Get();
  // The pointer leads into the session's own list and does not keep the session alive, so use it
  // at once and do not store it.
  return session ? &session->Maps.front() : nullptr;
}

void EditViewController::OnCreated() {
  if (!PropDragger) return;
  PropDragger->CreateObject.Connect(
      *this, [this](const engine::Ref<engine::SceneObject>& obj) { OnCreateObject(obj.Get()); });
  PropDragger->DeleteObject.Connect(
      *this, [this](const engine::Ref<engine::SceneObject>& obj) { OnDeleteObject(obj.Get()); });
}

void EditViewController::OnEnabled() {
  isTipsOn = false;
  if (Tips) Tips->SetActive(false);
}

void EditViewController::ShowTips() {
  isTipsOn = !isTipsOn;
  if (Tips) Tips->SetActive(isTipsOn);
}

void EditViewController::Save() {
  MapSession::MapData* data = MapData();
  if (!data || !data->Meta) return;
  // Before the map has loaded its stored props do not exist yet, and after a failed load they never
  // will: writing the live list would empty the record.
  if (data->Load != MapSession::LoadState::Loaded) {
    const char* text =
        data->Load == MapSession::LoadState::Pending ? kNotLoadedText : "The map failed to load";
    GetEngine().GetLog().Info(std::string("Props not saved: ") + text + ": " + data->Meta->Map.ID);
    ar::MessagePopup::Of(GetEngine()).EnqueueMessage(text, MapSession::kFailureSeconds);
    return;
  }
  std::vector<MapMeta::PropInfo> props;
  props.reserve(data->Props.size());
  for (const engine::Ref<engine::SceneObject>& ref : data->Props) {
    const engine::SceneObject* prop = ref.Get();
    // Props destroyed without a delete event are still listed but resolve to null, and are left
    // out of the record.
    if (!prop) continue;
    const engine::Transform& t = prop->GetTransform();
    const engine::Vector3 p = t.LocalPosition();
    const engine::Quaternion q = t.LocalRotation();
    const engine::Vector3 s = t.LocalScale();
    props.push_back({prop->Name(), {p.x, p.y, p.z}, {q.x, q.y, q.z, q.w}, {s.x, s.y, s.z}});
  }
  // Appended so that saving does not lose them. As the record is replaced whole, repeated saves do
  // not pile them up: two live props and one unshown give three entries each time.
  props.insert(props.end(), data->UnshownProps.begin(), data->UnshownProps.end());
  data->Meta->Props = std::move(props);
  std::string failure;
  if (!MapMetaManager::Save(GetEngine(), *data->Meta, &failure))
    ar::MessagePopup::Of(GetEngine())
        .EnqueueMessage("Fail to save props: " + failure, MapSession::kFailureSeconds);
}

void EditViewController::OnCreateObject(engine::SceneObject* obj) {
  MapSession::MapData* data = MapData();
  if (!obj || !data) return;
  // Under the map's transform the prop's local values are relative to the map, which is the form
  // Save writes.
  if (ar::SparseSpatialMap* map = data->Controller.Get())
    obj->GetTransform().SetParent(&map->GetTransform(), true);
  data->Props.emplace_back(obj);
}

void EditViewController::OnDeleteObject(engine::SceneObject* obj) {
  MapSession::MapData* data = MapData();
  if (!obj || !data) return;
  // Works because the dragger raises the event before destroying the prop, while the Ref still
  // resolves.
  const auto it = std::find_if(data->Props.begin(), data->Props.end(),
                               [obj](const engine::Ref<engine::SceneObject>& p) { return p.Get() == obj; });
  if (it != data->Props.end()) data->Props.erase(it);
}

}  // namespace SpatialMap_SparseSpatialMap
