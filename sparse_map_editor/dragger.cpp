/*
 * Turns pointer input into creating, selecting and moving props. Each frame OnFrame either carries
 * the pending candidate to the map point under the first touch or, with none pending, looks for a
 * tap that picks a prop; after that, a selection outside free mode slides along the map.
 * StartCreate and StopCreate bracket a creation, and EndCreation restores the controls however it
 * ends. StartEdit and StopEdit bracket a selection, which borrows the single outline object by
 * hanging it under the prop's mesh. Props and outline are held as Refs and looked up at each use,
 * because they can be destroyed in between.
 */
#include "sparse_map_editor/dragger.h"

#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/physics/physics_world.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/toggle.h"
#include "platform/ui/touch_gesture_controller.h"
#include "platform/ui/ui_service.h"
#include "sparse_map_editor/prop_cell_controller.h"
#include "sparse_map_editor/video_player_agent.h"

namespace SpatialMap_SparseSpatialMap {

namespace {

// The mouse also points on these.
bool UsesMouse(const engine::PlatformInfo& platform) {
  const engine::RuntimePlatform p = platform.Platform();
  return platform.IsEditor() || p == engine::RuntimePlatform::WindowsPlayer ||
         p == engine::RuntimePlatform::OSXPlayer;
}

// A null prop gives a null agent, so callers can pass a cleared selection or a dead Ref's result
// without checking first.
VideoPlayerAgent* AgentOf(const engine::SceneObject* prop) {
  return prop ? prop->GetComponentInChildren<VideoPlayerAgent>(true) : nullptr;
}

void SetVideoPlayable(const engine::SceneObject* prop, bool playable) {
  if (VideoPlayerAgent* agent = AgentOf(prop)) agent->SetPlayable(playable);
}

// Alive and not about to go at the end of this frame, with everything it hangs under.
bool Lasting(const engine::SceneObject* object) {
  for (const engine::SceneObject* o = object; o; o = o->Parent()) {
    if (o->DestroyRequested()) return false;
  }
  // A null object skips the loop above and has to be refused here.
  return object != nullptr;
}

}  // namespace

engine::OperationList Dragger::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("StopCreate", &Dragger::StopCreate),
      engine::MakeOperation("StopEdit", &Dragger::StopEdit),
      engine::MakeOperation("DeleteSelection", &Dragger::DeleteSelection),
      engine::MakeOperation("SetFreeMove", &Dragger::SetFreeMove),
      engine::MakeOperation("ToggleVideoPlayable", &Dragger::ToggleVideoPlayable),
  };
  return kOperations;
}

void Dragger::OnCreated() {
  rectTransform = Owner().GetComponent<ui::RectTransform>();
  dummy = Owner().GetComponentInChildren<ui::Image>(true);
  touchControl = Owner().GetComponentInChildren<ui::TouchGestureController>(true);
  // The public field changes its meaning here: the template moves to outlineSource_, and the field
  // stays null unless MakeOutline can fill it with a copy.
  outlineSource_ = OutlineTemplate;
  OutlineTemplate = nullptr;
  MakeOutline();
}

void Dragger::MakeOutline() {
  engine::SceneObject* source = outlineSource_.Get();
  if (!source) return;
  engine::SceneObject& outline = GetEngine().Instantiate(*source);
  outline.SetActive(false);
  OutlineTemplate = &outline;
}

void Dragger::SetMapSession(MapSessionHandle session) {
  mapSession = session;
  // Dropped before the early return below, so that a session without a worker does not leave the
  // previous worker's loads connected.
  mapLoadConnection_.Disconnect();
  std::shared_ptr<MapSession> live = session.Get();
  ar::SparseSpatialMapWorker* worker = live ? live->MapWorker.Get() : nullptr;
  if (!worker) return;
  mapLoadConnection_ = worker->MapLoad.Connect(
      [this](engine::Ref<ar::SparseSpatialMap>, ar::SparseSpatialMapInfo, bool, std::string) {
        // Frame tasks end with an inactive object, so a hidden view has nothing to pause.
        if (Owner().ActiveInHierarchy()) StartTask(CheckVideo());
      });
}

// On mouse platforms the mouse position is tested even while a finger is down; of the touches,
// only the first one counts.
bool Dragger::PointerOverUi() const {
  engine::Engine& engine = GetEngine();
  const engine::Input& input = engine.GetInput();
  const ui::UiService& ui = engine.Service<ui::UiService>();
  if (UsesMouse(engine.Platform()) && ui.IsOverUI(input.MousePosition())) return true;
  return input.TouchCount() > 0 && ui.IsPointerOverUI(input.GetTouch(0).fingerId);
}

// The hit test takes screen fractions, so a touch at (540, 960) on a 1080 by 1920 screen becomes
// (0.5, 0.5). The hit point is raised by half the prop's local y scale: a scale of 0.2 lifts it by
// 0.1, which rests a mesh of unit height centred on its origin on the surface. Without a touch
// there is no place, even where a mouse is in use.
std::optional<engine::Vector3> Dragger::PlaceUnderTouch(const engine::SceneObject& prop) const {
  std::shared_ptr<MapSession> session = mapSession.Get();
  const engine::Input& input = GetEngine().GetInput();
  if (!session || input.TouchCount() == 0) return std::nullopt;
  const engine::Screen& screen = GetEngine().GetScreen();
  const engine::Vector2 touch = input.GetTouch(0).position;
  const std::optional<engine::Vector3> hit = session->HitTestOne(
      {touch.x / static_cast<float>(screen.Width()), touch.y / static_cast<float>(screen.Height())});
  if (!hit) return std::nullopt;
  return *hit + engine::kUp * (prop.GetTransform().LocalScale().y / 2);
}

void Dragger::OnFrame() {
  engine::Engine& engine = GetEngine();
  const engine::Input& input = engine.GetInput();
  if (ui::RectTransform* rect = rectTransform.Get())
    rect->SetScreenPosition(input.TouchCount() > 0 ? input.GetTouch(0).position : input.MousePosition());
  const bool overUi = PointerOverUi();

  if (engine::SceneObject* made = candidate.Get()) {
    if (!overUi) {
      // A miss keeps the last place, and isOnMap stays true after the first hit, so the prop does
      // not flicker back to the icon at gaps in the map.
      if (std::optional<engine::Vector3> place = PlaceUnderTouch(*made)) {
        made->GetTransform().SetPosition(*place);
        isOnMap = true;
      }
    }
    // Over the UI the prop is hidden again, which makes a release there discard it, since
    // StopCreate goes by the active flag.
    ShowCandidate(!overUi && isOnMap);
  } else if (!overUi) {
    // Exactly one touch is required, so the second finger of a gesture does not pick another prop.
    const bool touchBegan = input.TouchCount() == 1 && input.GetTouch(0).phase == engine::TouchPhase::Began;
    const bool clicked = UsesMouse(engine.Platform()) && input.GetMouseButtonDown(0);
    engine::Camera* camera = engine.MainCamera();
    if ((touchBegan || clicked) && camera) {
      const engine::Vector2 pointer =
          input.TouchCount() > 0 ? input.GetTouch(0).position : input.MousePosition();
      const auto hit = physics::Raycast(engine, camera->ScreenPointToRay(pointer));
      // A tap that hits nothing keeps the current selection. On a hit, StopEdit goes first so the
      // old prop's video is paused and the outline is taken off it.
      if (hit && hit->object) {
        engine::SceneObject* picked = hit->object.Get();
        StopEdit();
        StartEdit(picked);
      }
    }
  }

  engine::SceneObject* selected = selection.Get();
  // Two fingers are left to the gesture controller. StartCreate clears the selection, so a drag
  // that creates a prop does not also move the one selected before.
  if (selected && !isMoveFree && !overUi && input.TouchCount() == 1) {
    if (std::optional<engine::Vector3> place = PlaceUnderTouch(*selected))
      selected->GetTransform().SetPosition(*place);
  }
}

void Dragger::ShowCandidate(bool show) {
  if (engine::SceneObject* made = candidate.Get()) made->SetActive(show);
  if (ui::Image* icon = dummy.Get()) icon->SetEnabled(!show);
}

void Dragger::StartCreate(PropCellController& cell) {
  DiscardCandidate();
  StopEdit();
  isOnMap = false;
  const Templet& templet = cell.Templet();
  if (ui::RectTransform* rect = rectTransform.Get()) {
    if (const auto* cellRect = cell.Owner().GetComponent<ui::RectTransform>())
      rect->SetSize(cellRect->Size());
  }
  if (ui::Image* icon = dummy.Get()) {
    icon->picture = templet.Icon;
    icon->color = engine::kWhite;
  }
  const engine::SceneObject* source = templet.Object.Get();
  // A template without an object leaves no creation pending, so the matching StopCreate does
  // nothing.
  if (!source) return;
  engine::SceneObject& made = GetEngine().Instantiate(*source);
  // EditViewController::Save writes this name into the record, so the prop has to carry its
  // template's name.
  made.SetName(source->Name());
  candidate = &made;
  creating_ = true;
  SetVideoPlayable(&made, false);
  if (engine::SceneObject* control = FreeMove.Get()) control->SetActive(false);
  ShowCandidate(false);
}

void Dragger::StopCreate() {
  engine::SceneObject* made = candidate.Get();
  if (!made) {
    // A new prop that something else destroyed still leaves the controls as a discarded one would.
    if (creating_) EndCreation();
    return;
  }
  // The active flag is what ShowCandidate last set: true means the prop was on the map with the
  // pointer off the UI.
  if (made->ActiveSelf()) {
    // Read before the event is raised, so a handler that connects or disconnects cannot change the
    // answer.
    const bool listened = CreateObject.HandlerCount() > 0 || !CreateObject.PersistentCalls().empty();
    CreateObject.Raise(made);
    if (listened) StartEdit(made);
  } else {
    GetEngine().Destroy(*made);
  }
  // Only the reference is dropped here; a placed prop lives on.
  EndCreation();
}

void Dragger::DiscardCandidate() {
  if (engine::SceneObject* made = candidate.Get()) GetEngine().Destroy(*made);
  // creating_ is tested rather than the candidate, so the controls also come back when the
  // candidate was destroyed elsewhere.
  if (creating_) EndCreation();
}

void Dragger::EndCreation() {
  if (ui::Image* icon = dummy.Get()) icon->SetEnabled(false);
  if (engine::SceneObject* control = FreeMove.Get()) control->SetActive(true);
  isOnMap = false;
  candidate = nullptr;
  creating_ = false;
}

// Does not pause the video of an earlier selection, so StopEdit must come first: OnFrame calls it
// directly, and StopCreate relies on StartCreate having done so.
void Dragger::StartEdit(engine::SceneObject* obj) {
  selection = obj;
  if (obj && VideoPlayable && VideoPlayable->IsOn()) SetVideoPlayable(obj, true);
  if (obj) {
    // The outline is a child of the selected prop's mesh object and goes when that prop is
    // destroyed. It is replaced even if the destruction is only requested, or the new selection
    // would lose its outline at the end of the frame.
    if (!Lasting(OutlineTemplate.Get())) MakeOutline();
    auto* holder = obj->GetComponentInChildren<graphics::MeshFilter>();
    engine::SceneObject* outline = OutlineTemplate.Get();
    if (holder && outline) {
      if (auto* filter = outline->GetComponent<graphics::MeshFilter>()) filter->mesh = holder->mesh;
      engine::Transform& t = outline->GetTransform();
      // Hung under the object that holds the mesh, not under the prop's root, and with its local
      // values reset, the outline covers the mesh exactly and follows every later move.
      t.SetParent(&holder->GetTransform(), false);
      t.SetLocalPosition(engine::Vector3(0));
      t.SetLocalRotation(engine::Quaternion(1, 0, 0, 0));
      t.SetLocalScale(engine::Vector3(1));
      outline->SetActive(true);
    } else {
      // Nothing to outline: the outline shows on no prop rather than on the one selected before.
      PutAwayOutline();
    }
  }
  // The mode does not change; the call points the gesture controller at the new selection.
  SetFreeMove(isMoveFree);
}

void Dragger::StopEdit() {
  // Must come before the selection is cleared, as that is the only way to reach the prop.
  SetVideoPlayable(selection.Get(), false);
  selection = nullptr;
  PutAwayOutline();
  if (ui::TouchGestureController* control = touchControl.Get()) control->TurnOff();
}

void Dragger::PutAwayOutline() {
  engine::SceneObject* outline = OutlineTemplate.Get();
  if (!outline) return;
  outline->SetActive(false);
  if (!outline->GetTransform().Parent()) return;
  engine::Engine& engine = GetEngine();
  if (!engine.TreeLocked()) {
    outline->GetTransform().SetParent(nullptr);
    return;
  }
  // Captures a Ref and not the dragger, because either may be gone by the time this runs.
  engine.Defer([kept = engine::Ref<engine::SceneObject>(outline)] {
    engine::SceneObject* o = kept.Get();
    // Gone with its prop, or shown on a selection made meanwhile: nothing to put away.
    if (!o || o->ActiveSelf() || !o->GetTransform().Parent()) return;
    o->GetTransform().SetParent(nullptr);
  });
}

// Without a selection the mode is only remembered, and StartEdit applies it later. In surface mode
// the controller ignores one finger, since OnFrame then moves the prop itself and the two would
// compete.
void Dragger::SetFreeMove(bool free) {
  isMoveFree = free;
  engine::SceneObject* selected = selection.Get();
  ui::TouchGestureController* control = touchControl.Get();
  if (!selected || !control) return;
  control->TurnOn(&selected->GetTransform(), GetEngine().MainCamera(),
                  free ? ui::OneFingerDragMode::Free : ui::OneFingerDragMode::None,
                  ui::TwoFingerDragMode::Free, true, true);
}

void Dragger::DeleteSelection() {
  engine::SceneObject* selected = selection.Get();
  if (!selected) return;
  // Raised while the prop is still alive, because listeners find it in their lists by its address.
  DeleteObject.Raise(selected);
  GetEngine().Destroy(*selected);
  // Destroy takes effect at the end of the frame, so the outline can still be moved off the prop
  // here and survive it.
  StopEdit();
}

void Dragger::ToggleVideoPlayable(bool playable) {
  if (engine::SceneObject* selected = selection.Get()) SetVideoPlayable(selected, playable);
}

// The session is dropped too, so SetMapSession has to be called again before the view can place
// props after being re-enabled.
void Dragger::OnDisabled() {
  mapSession = MapSessionHandle();
  mapLoadConnection_.Disconnect();
  DiscardCandidate();
  StopEdit();
}

engine::Task Dragger::CheckVideo() {
  co_await engine::EndOfFrame{};
  if (!mapSession) co_await engine::NextFrame{};
  // Fetched only after the waits, since the session may have been disposed meanwhile. The loop
  // below pauses every prop of the first map, including a selected one.
  std::shared_ptr<MapSession> session = mapSession.Get();
  if (!session || session->Maps.empty()) co_return;
  for (const engine::Ref<engine::SceneObject>& prop : session->Maps.front().Props)
    SetVideoPlayable(prop.Get(), false);
}

}  // namespace SpatialMap_SparseSpatialMap
