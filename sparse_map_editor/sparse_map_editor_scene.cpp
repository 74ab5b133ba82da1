/*
 * Builds the map editor's scene in code: first the templates that scripts copy at run time, then
 * the canvas with its four views, then the prop registry and the view manager. The view builders
 * return pointers to the controls and controllers that later steps need, and BuildScene hands
 * these to the manager. Controls reach their targets through persistent calls that name a method
 * as a string, so such a string has to change together with the method. Calls into the manager are
 * connected at the end, because it is created after the views it refers to.
 */
#include "sparse_map_editor/sparse_map_editor_scene.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/ar/world_root.h"
#include "platform/assets/builtin_resources.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "platform/engine/scene_assets.h"
#include "platform/engine/scene_loader.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/primitives.h"
#include "platform/media/video_player.h"
#include "platform/physics/box_collider.h"
#include "platform/ui/button.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_list.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/touch_gesture_controller.h"
#include "platform/ui/ui_builder.h"
#include "sparse_map_editor/create_view_controller.h"
#include "sparse_map_editor/dragger.h"
#include "sparse_map_editor/edit_view_controller.h"
#include "sparse_map_editor/main_view_controller.h"
#include "sparse_map_editor/map_cell_controller.h"
#include "sparse_map_editor/map_dock_controller.h"
#include "sparse_map_editor/map_grid_controller.h"
#include "sparse_map_editor/prop_cell_controller.h"
#include "sparse_map_editor/prop_collection.h"
#include "sparse_map_editor/prop_grid_controller.h"
#include "sparse_map_editor/video_player_agent.h"
#include "sparse_map_editor/view_manager.h"

namespace SpatialMap_SparseSpatialMap {

namespace {

constexpr int kFontSize = 36;
constexpr float kCubeScale = 0.2f;
// In pixels from the bottom edge, above the bottom row of controls.
constexpr float kPropGridBottom = 170;
// PropGridController sizes its cells from this height when the scene starts, so a change here
// resizes the cells and their gaps as well.
constexpr float kPropGridHeight = 200;
const engine::Color kPanelColor{0.1f, 0.1f, 0.1f, 0.8f};
const engine::Color kDockColor{0.92f, 0.92f, 0.92f, 0.9f};
const engine::Color kOutlineColor{1, 0.8f, 0.1f, 0.45f};
// The sides 0.32 and 0.18 have the ratio 16:9, and the depth of 0.02 keeps the box thin. The
// screen quad is a child of the box and takes its shape from this scale.
const engine::Vector3 kVideoScale{0.32f, 0.18f, 0.02f};
constexpr const char* kVideoClip = "SampleVideos/sample.mp4";
// Pictures of the prop grid, in the shipped data folder.
constexpr const char* kCubeIcon = "sparse_map_editor/cube_icon.png";
constexpr const char* kVideoIcon = "sparse_map_editor/video_icon.jpg";

// Gives each copy of a video screen a material of its own, so every screen shows its own video's frames
// and a paused screen does not show those of another that plays.
class ScreenMaterial : public engine::Script {
 public:
  ScreenMaterial() = default;
  // Copies the script base and leaves own_ empty. The copy gets its material in OnCreated, from
  // whatever its renderer holds by then, so two screens never own the same one.
  ScreenMaterial(const ScreenMaterial& other) : Script(other) {}

  assets::Material* Own() const { return own_.get(); }

 protected:
  // Clones the material found on the renderer and points both the renderer and the video player at
  // the clone. Both must change together: the player writes its frames into the material that the
  // renderer draws. Without a renderer or a material nothing is changed and Own() stays null;
  // without a player just the renderer is switched.
  void OnCreated() override {
    auto* renderer = Owner().GetComponent<graphics::MeshRenderer>();
    if (!renderer || !renderer->material) return;
    own_ = std::make_unique<assets::Material>(*renderer->material);
    renderer->material = own_.get();
    if (auto* player = Owner().GetComponent<media::VideoPlayer>()) player->targetMaterial = own_.get();
  }

 private:
  std::unique_ptr<assets::Material> own_;
};

// The editor's look: larger labels, and a toggle's check mark at its left with the label "Label" beside it.
ui::UiStyle EditorStyle() {
  ui::UiStyle style;
  style.fontSize = kFontSize;
  style.checkmark = {{0.02f, 0.15f}, {0.15f, 0.85f}};
  style.toggleLabelName = "Label";
  // The label starts at 0.18 of the toggle's width, 0.03 to the right of the check mark, which
  // ends at 0.15.
  style.toggleLabel = {{0.18f, 0}, {1, 1}};
  return style;
}

// Fills in the name, the box and the colour and leaves the other label settings at their defaults;
// a caller such as BuildScene adjusts those on the returned value.
ui::LabelParts LabelAt(const std::string& name, ui::Box box, engine::Color color = engine::kBlack) {
  ui::LabelParts parts;
  parts.name = name;
  parts.box = box;
  parts.color = color;
  return parts;
}

ui::LabelParts WhiteLabel() {
  return LabelAt("Text", {}, engine::kWhite);
}

// A row of `count` equal slots of a view between the heights `bottom` and `top`.
ui::SlotRow Row(int count, float bottom, float top) {
  ui::SlotRow row;
  row.count = count;
  row.from = bottom;
  row.to = top;
  // The same margin at both ends of the row, equal to the 0.01 that BottomRow leaves beneath it.
  row.leading = row.trailing = 0.01f;
  return row;
}

// The bottom row of a view.
ui::SlotRow BottomRow(int count) {
  return Row(count, 0.01f, 0.08f);
}

// Puts the world root, the camera, motion tracking and the map worker under one root, so that
// copying the template yields a complete session. The ArSession is added after them because it is
// given pointers to the camera and the world root.
std::unique_ptr<engine::SceneObject> MakeSessionTemplate(engine::Engine& engine) {
  std::unique_ptr<engine::SceneObject> root = engine.CreateTemplate("LumoSession");
  auto& worldRoot = engine.CreateObject("WorldRoot", &root->GetTransform());
  auto* world = worldRoot.AddComponent<ar::WorldRoot>();
  auto* camera = &ar::AddSessionCamera(engine, *root);
  auto& cameraObject = camera->Owner();
  engine.CreateObject("MotionTracking", &root->GetTransform()).AddComponent<ar::MotionTrackingCamera>();
  engine.CreateObject("SparseSpatialMapWorker", &root->GetTransform())
      .AddComponentWith<ar::SparseSpatialMapWorker>([](ar::SparseSpatialMapWorker& w) {
        // This is the mode a session starts with: localising ends with the first success.
        // MapSession sets a limit, kKeepUpdatingFromMaps, from which several loaded maps call for
        // updates beyond that.
        w.Localizer()->LocalizerConfig.localizationMode = ar::LocalizationMode::UntilSuccess;
      });
  root->AddComponentWith<ar::ArSession>([&](ar::ArSession& s) {
    s.centerMode = ar::CenterMode::WorldRoot;
    s.camera = camera;
    s.cameraRoot = &cameraObject;
    s.worldRoot = world;
  });
  return root;
}

// A cube prop, which the selection ray hits.
std::unique_ptr<engine::SceneObject> MakeCubePropTemplate(engine::Engine& engine) {
  std::unique_ptr<engine::SceneObject> cube = graphics::MakeCubeTemplate(engine);
  cube->AddComponent<physics::BoxCollider>();
  cube->GetTransform().SetLocalScale(engine::Vector3(kCubeScale));
  return cube;
}

// A video prop: a flat box that the selection ray hits, with the video on its face toward the viewer.
std::unique_ptr<engine::SceneObject> MakeVideoTemplate(engine::Engine& engine, engine::SceneAssets& kept) {
  // The object's name is also the key by which PropCollection::Find matches stored props to this
  // template. After a rename, props saved as "Video" would no longer find it.
  std::unique_ptr<engine::SceneObject> box = graphics::MakeCubeTemplate(engine, "Video");
  auto& resources = engine.Service<assets::BuiltinResources>();
  box->AddComponent<physics::BoxCollider>();
  box->GetTransform().SetLocalScale(kVideoScale);

  // Made in the scene's asset store because the renderer and the player receive a bare pointer to
  // it, which has to stay valid after this function returns. ScreenMaterial later uses it as the
  // source for a screen's own copy.
  assets::Material* material = &kept.Make<assets::Material>("VideoScreen");
  engine::SceneObject& screen = engine.CreateObject("Screen", &box->GetTransform());
  // The position is in the box's local space. With the depth scale of 0.02, -0.51 lies 0.0102 from
  // the centre, just beyond the box's face at 0.01, so the quad and the face do not share a plane
  // and compete for the same pixels.
  screen.GetTransform().SetLocalPosition({0, 0, -0.51f});
  screen.AddComponentWith<graphics::MeshFilter>([&](graphics::MeshFilter& f) {
    f.mesh = resources.Load<assets::Mesh>(assets::BuiltinResources::kQuadMesh);
  });
  screen.AddComponentWith<graphics::MeshRenderer>([&](graphics::MeshRenderer& r) { r.material = material; });
  screen.AddComponentWith<media::VideoPlayer>([&](media::VideoPlayer& p) {
    p.source = media::VideoSource::Url;
    p.isLooping = true;
    p.targetMaterial = material;
  });
  screen.AddComponentWith<VideoPlayerAgent>([](VideoPlayerAgent& a) { a.VideoInShippedData = kVideoClip; });
  // Belongs on the same object as the renderer and the player, since its OnCreated looks both up
  // there, and is added after them.
  screen.AddComponent<ScreenMaterial>();
  return box;
}

// A prop's picture from the shipped data folder; none, with a warning, when it cannot be read.
engine::Texture* LoadIcon(engine::Engine& engine, engine::SceneAssets& kept, const std::string& path) {
  const std::string file = engine.ShippedDataFolder() + "/" + path;
  try {
    // The file is read and decoded before Make is called, so a failure in either step leaves no
    // half-made texture in the store. The error is caught below and turned into a null icon; the
    // prop still gets its entry in the registry, with no picture.
    auto& icon = kept.Make<assets::Texture2D>(assets::DecodeImage(engine.Files().ReadAllBytes(file)));
    icon.SetName(path);
    return &icon;
  } catch (const std::exception& e) {
    engine.GetLog().Warning("Prop icon " + file + " cannot be read: " + e.what());
    return nullptr;
  }
}

// The selection's outline: a mesh holder without a mesh of its own and without a collider, so a ray
// still selects the prop under it.
std::unique_ptr<engine::SceneObject> MakeOutlineTemplate(engine::Engine& engine, engine::SceneAssets& kept) {
  std::unique_ptr<engine::SceneObject> outline = engine.CreateTemplate("Outline");
  assets::Material* material = &kept.Make<assets::Material>("Outline");
  material->color = kOutlineColor;
  outline->AddComponent<graphics::MeshFilter>();
  outline->AddComponentWith<graphics::MeshRenderer>(
      [&](graphics::MeshRenderer& r) { r.material = material; });
  return outline;
}

// The prop placement: an icon that follows the finger while a prop is made (it takes no pointer, or the
// finger would always be over the UI) and the gestures that move a selected prop.
Dragger& AddPropDragger(ui::UiBuilder& ui, engine::SceneObject& editView, engine::SceneObject* outline) {
  // Both anchors sit at the view's lower left corner and the offsets run from -50 to 50, which
  // gives a square of 100 by 100 centred on that corner until the icon is moved.
  engine::SceneObject& object = ui.AddRect("PropDragger", editView, {{0, 0}, {0, 0}, {-50, -50}, {50, 50}});
  object.AddComponentWith<ui::Image>([](ui::Image& i) {
    i.raycastTarget = false;
    // Switched off at the start, since there is nothing to show until a prop is being dragged.
    i.SetEnabled(false);
  });
  object.AddComponent<ui::TouchGestureController>();
  return *object.AddComponentWith<Dragger>([&](Dragger& d) { d.OutlineTemplate = outline; });
}

// A map cell: its background takes the pointer down, its label shows the map name, its delete button
// shows while it is selected.
std::unique_ptr<engine::SceneObject> MakeCellTemplate(ui::UiBuilder& ui) {
  std::unique_ptr<engine::SceneObject> cell = ui.GetEngine().CreateTemplate("MapCell");
  cell->AddComponent<ui::RectTransform>();
  ui::UiBuilder::AddPanel(*cell);
  ui.AddLabel(*cell, "", LabelAt("Text", {{0.05f, 0.45f}, {0.95f, 0.95f}}));
  // Lies in the lower part of the cell: it ends at 0.42 of the height and the label begins at
  // 0.45, so the two do not overlap.
  ui::Button& remove = ui.AddButton("DeleteButton", *cell, {{0.55f, 0.08f}, {0.95f, 0.42f}}, "Delete");
  auto* trigger = cell->AddComponent<ui::EventTrigger>();
  auto* controller =
      cell->AddComponentWith<MapCellController>([&](MapCellController& c) { c.DeleteButton = &remove; });
  trigger->pointerDown.AddPersistent(controller, "OnPointerDown");
  remove.onClick.AddPersistent(controller, "OnDelete");
  return cell;
}

// A prop cell: its icon takes the press and the release.
std::unique_ptr<engine::SceneObject> MakePropCellTemplate(engine::Engine& engine) {
  std::unique_ptr<engine::SceneObject> cell = engine.CreateTemplate("PropCell");
  cell->AddComponent<ui::RectTransform>();
  // This one image serves as the picture that SetData fills in, the surface that takes the pointer
  // and the area that is tinted during a press.
  ui::Image& icon = ui::UiBuilder::AddPanel(*cell);
  auto* trigger = cell->AddComponent<ui::EventTrigger>();
  auto* controller =
      cell->AddComponentWith<PropCellController>([&](PropCellController& c) { c.Icon = &icon; });
  // Both names appear in PropCellController::Operations. The release is needed as much as the
  // press: PropGridController starts a new prop on the first and ends the placement on the second.
  trigger->pointerDown.AddPersistent(controller, "OnPointerDown");
  trigger->pointerUp.AddPersistent(controller, "OnPointerUp");
  return cell;
}

// The templates the scene's scripts copy from, kept by the object "SceneTemplates".
struct Templates {
  // Owns the objects that the pointers below lead to. Those pointers are borrowed and stay valid
  // as long as this store keeps its templates.
  engine::SceneAssets* kept = nullptr;
  engine::SceneObject* lumoSession = nullptr;
  ar::SparseSpatialMap* mapController = nullptr;
  engine::SceneObject* cell = nullptr;
  engine::SceneObject* propCell = nullptr;
  engine::SceneObject* cube = nullptr;
  engine::SceneObject* outline = nullptr;
  engine::SceneObject* video = nullptr;
};

Templates BuildTemplates(ui::UiBuilder& ui) {
  engine::Engine& engine = ui.GetEngine();
  Templates t;
  // Created before the templates, because the outline and video builders put their materials into
  // it and the finished templates are handed to it.
  t.kept = engine.CreateObject("SceneTemplates").AddComponent<engine::SceneAssets>();
  std::unique_ptr<engine::SceneObject> sessionTemplate = MakeSessionTemplate(engine);
  std::unique_ptr<engine::SceneObject> mapTemplate = engine.CreateTemplate("SparseSpatialMap");
  t.mapController = mapTemplate->AddComponent<ar::SparseSpatialMap>();
  std::unique_ptr<engine::SceneObject> cellTemplate = MakeCellTemplate(ui);
  std::unique_ptr<engine::SceneObject> cubeTemplate = MakeCubePropTemplate(engine);
  std::unique_ptr<engine::SceneObject> propCellTemplate = MakePropCellTemplate(engine);
  t.outline = &t.kept->Keep(MakeOutlineTemplate(engine, *t.kept));
  t.video = &t.kept->Keep(MakeVideoTemplate(engine, *t.kept));
  t.lumoSession = &t.kept->Keep(std::move(sessionTemplate));
  // The pointer in t.mapController, taken earlier, remains valid: handing over the unique_ptr
  // changes the owner and does not move the object or its component.
  t.kept->Keep(std::move(mapTemplate));
  t.cell = &t.kept->Keep(std::move(cellTemplate));
  t.cube = &t.kept->Keep(std::move(cubeTemplate));
  t.propCell = &t.kept->Keep(std::move(propCellTemplate));
  return t;
}

// What the views share while they are built: the builder, the canvas, and the views' Back buttons, which
// also return to the main view once the view manager exists.
struct EditorUi {
  // The two references point to locals of BuildScene that are declared before this struct's
  // instance, so they outlive it. The struct serves just for building and is not kept by the
  // scene.
  ui::UiBuilder& ui;
  engine::SceneObject& canvas;
  std::vector<ui::Button*> backs;

  // A view over the whole canvas, hidden until the view manager shows it.
  engine::SceneObject& AddView(const std::string& name) {
    engine::SceneObject& view = ui.AddRect(name, canvas);
    view.SetActive(false);
    return view;
  }
  // A view's way back to the main view.
  ui::Button& AddBackToMain(engine::SceneObject& view, const ui::Box& box) {
    ui::Button& back = ui.AddButton("BackButton", view, box, "Back");
    // Hiding the view needs no manager, so it is connected at once. The button is also remembered
    // in backs, and BuildScene later adds LoadMainView to the same click, when the manager exists.
    back.onClick.AddPersistent(&view, "SetActive", false);
    backs.push_back(&back);
    return back;
  }
};

// Carries what BuildScene has to connect or pass to the view manager once that exists. The
// pointers are borrowed from objects in the scene.
struct MainView {
  engine::SceneObject* view = nullptr;
  MainViewController* controller = nullptr;
  ui::Button* create = nullptr;
  ui::Button* edit = nullptr;
  ui::Button* preview = nullptr;
  ui::Text* recycleText = nullptr;
};

// The main view: the dock with the map grid along the left edge, the controls along the bottom.
MainView BuildMainView(EditorUi& editor, const Templates& templates) {
  ui::UiBuilder& ui = editor.ui;
  MainView m;
  engine::SceneObject& mainView = editor.AddView("MainView");
  m.view = &mainView;
  // Spans 0.1 to 0.9 of the height. This leaves room for the bottom row, which ends at 0.08, and
  // for the button that reopens the dock, which starts at 0.91.
  engine::SceneObject& dock = ui.AddRect("MapDock", mainView, {{0, 0.1f}, {0.35f, 0.9f}});
  ui::UiBuilder::AddPanel(dock, kDockColor);
  // Both vertical anchors are at 1, so the grid starts as a line along the dock's top edge. Its
  // pivot is put on that edge as well, so that added height extends downwards and the first map
  // stays at the top.
  engine::SceneObject& gridObject = ui.AddRect("MapGrid", dock, {{0, 1}, {1, 1}});
  gridObject.GetComponent<ui::RectTransform>()->pivot = {0.5f, 1};
  gridObject.AddComponentWith<ui::GridLayoutGroup>([](ui::GridLayoutGroup& g) {
    g.constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    g.constraintCount = 1;
  });
  auto* grid = gridObject.AddComponentWith<MapGridController>(
      [&](MapGridController& g) { g.MapCellTemplate = templates.cell; });
  // More maps than the dock holds scroll under the finger and the wheel.
  dock.AddComponentWith<ui::ScrollList>(
      [&](ui::ScrollList& l) { l.content = gridObject.GetComponent<ui::RectTransform>(); });
  ui::Button& open = ui.AddButton("OpenButton", mainView, {{0.01f, 0.91f}, {0.2f, 0.96f}}, "Maps");
  // Hidden at the start because the dock itself starts out shown. The dock's controller gets the
  // button, and a click on it calls ShowAndHide with the fixed argument true.
  open.Owner().SetActive(false);
  auto* dockController =
      dock.AddComponentWith<MapDockController>([&](MapDockController& d) { d.OpenButton = &open; });
  open.onClick.AddPersistent(dockController, "ShowAndHide", true);

  const ui::SlotRow bottom = BottomRow(5);
  m.create = &ui.AddButton("Create", mainView, bottom.Slot(0), "Create");
  m.edit = &ui.AddButton("Edit", mainView, bottom.Slot(1), "Edit");
  m.preview = &ui.AddButton("Preview", mainView, bottom.Slot(2), "Preview");
  ui::Button& recycle = ui.AddButton("RecycleBin", mainView, bottom.Slot(3), "", "RecycleBinText");
  // Finds the label through the name passed to AddButton just above. The two strings must stay
  // equal, because the result is used at once. The text starts empty and goes to the view manager
  // as its RecycleBinText.
  m.recycleText = recycle.Owner().GetTransform().Find("RecycleBinText")->Owner().GetComponent<ui::Text>();
  // Leaves the editor for the launcher scene. It is therefore not made with AddBackToMain, which
  // would enter it in backs and give it the manager's LoadMainView too.
  ui::Button& back = ui.AddButton("Back", mainView, bottom.Slot(4), "Back");
  auto* loader = back.Owner().AddComponent<engine::SceneLoader>();
  back.onClick.AddPersistent(loader, "LoadScene", std::string(kLauncherScene));

  // Starts at 0.37 of the width, to the right of the dock that ends at 0.35, so the map list stays
  // visible while the question is open.
  engine::SceneObject& clear = ui.AddRect("ClearPupup", mainView, {{0.37f, 0.62f}, {0.98f, 0.86f}});
  ui::UiBuilder::AddPanel(clear, kPanelColor);
  ui.AddLabel(clear, "Delete the maps?", LabelAt("Text", {{0.05f, 0.5f}, {0.95f, 0.95f}}, engine::kWhite));
  ui::Button& clearOk = ui.AddButton("ClearOK", clear, {{0.05f, 0.08f}, {0.45f, 0.42f}}, "OK");
  ui::Button& clearCancel = ui.AddButton("ClearCancel", clear, {{0.55f, 0.08f}, {0.95f, 0.42f}}, "Cancel");
  // OK makes two calls, one to clear the maps through the grid and one to close the popup. Cancel
  // makes just the second, so it closes the popup without calling ClearAll.
  clearOk.onClick.AddPersistent(grid, "ClearAll");
  clearOk.onClick.AddPersistent(&clear, "SetActive", false);
  clearCancel.onClick.AddPersistent(&clear, "SetActive", false);
  recycle.onClick.AddPersistent(&clear, "SetActive", true);

  m.controller = mainView.AddComponentWith<MainViewController>([&](MainViewController& c) {
    c.Edit = m.edit;
    c.Preview = m.preview;
    c.Create = m.create;
    c.ClearPupup = &clear;
    c.MapGrid = grid;
  });
  return m;
}

// The create view: scan, then name and upload in the popup.
CreateViewController* BuildCreateView(EditorUi& editor) {
  ui::UiBuilder& ui = editor.ui;
  engine::SceneObject& createView = editor.AddView("CreateView");
  const ui::SlotRow bottom = BottomRow(3);
  ui::Button& save = ui.AddButton("SaveButton", createView, bottom.Slot(0), "Save");
  ui::Button& tipsButton = ui.AddButton("TipsButton", createView, bottom.Slot(1), "Tips");
  ui::Button& back = editor.AddBackToMain(createView, bottom.Slot(2));
  engine::SceneObject& tips = ui.AddRect("Tips", createView, {{0.02f, 0.1f}, {0.34f, 0.4f}});
  ui::UiBuilder::AddPanel(tips, kPanelColor);
  ui.AddLabel(
      tips,
      "Move the phone slowly around the place to scan it.\nSave is usable once the map holds enough points.",
      WhiteLabel());

  engine::SceneObject& popup = ui.AddRect("UploadPopup", createView, {{0.05f, 0.1f}, {0.95f, 0.9f}});
  ui::UiBuilder::AddPanel(popup, kPanelColor);
  ui::InputField& nameInput = ui.AddInputField("MapNameInput", popup, {{0.05f, 0.86f}, {0.95f, 0.95f}});
  // Created before the picture, which is drawn over it. The picture's box is smaller by 0.02 of
  // the width and 0.01 of the height on each side, and what remains visible of this panel forms
  // the frame.
  engine::SceneObject& border = ui.AddRect("PreviewImageBorder", popup, {{0.2f, 0.36f}, {0.8f, 0.84f}});
  ui::Image& borderImage = ui::UiBuilder::AddPanel(border, engine::Color{0.2f, 0.58f, 0.99f, 1});
  // Keeps the frame from taking taps, which are meant for the picture and its trigger.
  borderImage.raycastTarget = false;
  engine::SceneObject& pictureObject = ui.AddRect("PreviewImage", popup, {{0.22f, 0.37f}, {0.78f, 0.83f}});
  auto* picture = pictureObject.AddComponent<ui::RawImage>();
  auto* pictureTap = pictureObject.AddComponent<ui::EventTrigger>();
  ui::Toggle& previewToggle =
      ui.AddToggle("PreviewToggle", popup, {{0.05f, 0.27f}, {0.6f, 0.34f}}, "Upload preview", true);
  ui::Button& snapshot = ui.AddButton("SnapshotButton", popup, {{0.62f, 0.27f}, {0.95f, 0.34f}}, "Snapshot");
  // Shared by two labels that lie in the same place, so one of them has to be hidden at any time.
  const ui::Box infoBox{{0.05f, 0.19f}, {0.95f, 0.26f}};
  ui::Text& withPreview = ui.AddLabel(popup, "The picture is uploaded with the map.",
                                      LabelAt("InfoWithPreview", infoBox, engine::kWhite));
  ui::Text& withoutPreview = ui.AddLabel(popup, "The map is uploaded without a picture.",
                                         LabelAt("InfoWithoutPreview", infoBox, engine::kWhite));
  // Matches the preview toggle, which starts switched on. If the toggle's initial value changes,
  // the label hidden here has to change with it.
  withoutPreview.Owner().SetActive(false);
  ui::Text& saveStatus = ui.AddLabel(popup, CreateViewController::kStatusText,
                                     LabelAt("SaveStatus", {{0.05f, 0.12f}, {0.95f, 0.18f}}, engine::kWhite));
  ui::Button& ok = ui.AddButton("UploadOKButton", popup, {{0.05f, 0.02f}, {0.45f, 0.1f}}, "OK");
  ui::Button& cancel = ui.AddButton("UploadCancelButton", popup, {{0.55f, 0.02f}, {0.95f, 0.1f}}, "Cancel");
  // Hidden after its parts have been built; the controller below holds pointers to them and to the
  // popup itself.
  popup.SetActive(false);

  auto* controller = createView.AddComponentWith<CreateViewController>([&](CreateViewController& c) {
    c.Tips = &tips;
    c.UploadPopup = &popup;
    c.InfoWithPreview = &withPreview.Owner();
    c.InfoWithoutPreview = &withoutPreview.Owner();
    c.MapNameInput = &nameInput;
    c.UploadOKButton = &ok;
    c.UploadCancelButton = &cancel;
    c.SaveButton = &save;
    c.TipsButton = &tipsButton;
    c.SnapshotButton = &snapshot;
    c.PreviewToggle = &previewToggle;
    c.PreviewImage = picture;
    c.PreviewImageBorder = &borderImage;
    c.SaveStatus = &saveStatus;
    c.BackButton = &back;
  });
  save.onClick.AddPersistent(controller, "Save");
  tipsButton.onClick.AddPersistent(controller, "ShowTips");
  snapshot.onClick.AddPersistent(controller, "Snapshot");
  // The toggle passes its new value along with the call. The picture's click, connected on the
  // next line, calls the same operation without a value, so TogglePreview has to serve both.
  previewToggle.onValueChanged.AddPersistentDynamic(controller, "TogglePreview");
  pictureTap->pointerClick.AddPersistent(controller, "TogglePreview");
  nameInput.onValueChanged.AddPersistentDynamic(controller, "OnMapNameChange");
  ok.onClick.AddPersistent(controller, "Upload");
  cancel.onClick.AddPersistent(controller, "CancelUpload");
  return controller;
}

// The parts of the edit view that BuildScene passes to the manager; the point-cloud switch is also
// connected to it there.
struct EditView {
  EditViewController* controller = nullptr;
  ui::Toggle* pointCloud = nullptr;
};

// The edit view: the prop grid along the bottom edge above the point-cloud switch and the way back, the
// prop controls above the grid, the tips at the upper left.
EditView BuildEditView(EditorUi& editor, const Templates& templates) {
  ui::UiBuilder& ui = editor.ui;
  EditView e;
  engine::SceneObject& editView = editor.AddView("EditView");
  const ui::SlotRow bottom = BottomRow(2);
  // Starts switched on, while its counterpart in the preview view starts off. Both end up calling
  // ShowParticle on the manager.
  e.pointCloud = &ui.AddToggle("EditPointCloudUI", editView, bottom.Slot(0), "Point Cloud", true);
  editor.AddBackToMain(editView, bottom.Slot(1));
  // The anchors stretch it over the full width at the bottom edge, and the offsets place it
  // between 170 and 370 above that edge, whatever the height of the view.
  engine::SceneObject& propGrid = ui.AddRect(
      "PropGrid", editView, {{0, 0}, {1, 0}, {0, kPropGridBottom}, {0, kPropGridBottom + kPropGridHeight}});
  // With the pivot at the lower left, the row has its fixed corner where the first cell is.
  // PropGridController widens it by moving the right edge through offsetMax.
  propGrid.GetComponent<ui::RectTransform>()->pivot = {0, 0};
  propGrid.AddComponentWith<ui::GridLayoutGroup>([](ui::GridLayoutGroup& g) {
    g.constraint = ui::GridLayoutGroup::Constraint::FixedRowCount;
    g.constraintCount = 1;
  });
  auto* propGridController = propGrid.AddComponentWith<PropGridController>(
      [&](PropGridController& g) { g.PropCellTemplate = templates.propCell; });
  // These heights are shares of the view, while the grid's top is fixed at 370. In a view 1920
  // high the row begins at 384, just above the grid. Check both when changing either.
  const ui::SlotRow controls = Row(5, 0.2f, 0.25f);
  ui::Toggle& freeMove = ui.AddToggle("FreeMove", editView, controls.Slot(0), "Free", true);
  ui::Toggle& videoPlayable = ui.AddToggle("VideoPlayable", editView, controls.Slot(1), "Video", false);
  ui::Button& deleteProp = ui.AddButton("DeleteProp", editView, controls.Slot(2), "Delete");
  ui::Button& saveProps = ui.AddButton("SaveProps", editView, controls.Slot(3), "Save");
  ui::Button& tipsButton = ui.AddButton("TipsButton", editView, controls.Slot(4), "Tips");
  engine::SceneObject& tips = ui.AddRect("Tips", editView, {{0.02f, 0.62f}, {0.35f, 0.9f}});
  ui::UiBuilder::AddPanel(tips, kPanelColor);
  ui.AddLabel(
      tips,
      "Drag a prop from the grid onto the map.\nTap a prop to select it; move it with one finger, turn "
      "and scale it with two.\nSave keeps the props of the map.",
      WhiteLabel());
  // Last, so the icon that follows the finger draws over the view's controls.
  Dragger& dragger = AddPropDragger(ui, editView, templates.outline);
  dragger.FreeMove = &freeMove.Owner();
  dragger.VideoPlayable = &videoPlayable;
  freeMove.onValueChanged.AddPersistentDynamic(&dragger, "SetFreeMove");
  videoPlayable.onValueChanged.AddPersistentDynamic(&dragger, "ToggleVideoPlayable");
  deleteProp.onClick.AddPersistent(&dragger, "DeleteSelection");
  // Set afterwards because the grid's controller is created before the dragger, which has to be
  // the last child of the view. The cells' handlers read this pointer when they fire and do
  // nothing while it is null.
  propGridController->PropDragger = &dragger;
  e.controller = editView.AddComponentWith<EditViewController>([&](EditViewController& c) {
    c.PropDragger = &dragger;
    c.Tips = &tips;
  });
  saveProps.onClick.AddPersistent(e.controller, "Save");
  tipsButton.onClick.AddPersistent(e.controller, "ShowTips");
  return e;
}

// This view has no controller of its own, so the manager receives the bare view object and the
// switch.
struct PreviewView {
  engine::SceneObject* view = nullptr;
  ui::Toggle* pointCloud = nullptr;
};

// The preview view: the point-cloud switch and the way back.
PreviewView BuildPreviewView(EditorUi& editor) {
  PreviewView p;
  p.view = &editor.AddView("PreviewView");
  const ui::SlotRow bottom = BottomRow(2);
  p.pointCloud = &editor.ui.AddToggle("PreviewPointCloudUI", *p.view, bottom.Slot(0), "Point Cloud", false);
  editor.AddBackToMain(*p.view, bottom.Slot(1));
  return p;
}

}  // namespace

void BuildScene(engine::Engine& engine, engine::Scene&) {
  // The scene's own camera. The AR camera is part of the session template and comes with a copy of
  // that.
  engine.CreateObject("Camera").AddComponent<engine::Camera>();
  ui::UiBuilder ui(engine, EditorStyle());
  const Templates templates = BuildTemplates(ui);

  engine::SceneObject& canvas = ui.AddCanvas();
  ui::LabelParts statusParts = LabelAt("Status", {{0.37f, 0.62f}, {0.98f, 0.98f}}, engine::kWhite);
  statusParts.fontSize = 28;
  // The status lies over the camera picture.
  statusParts.backdrop = {0, 0, 0, 0.45f};
  // Added to the canvas before the views, so that they draw over it. Its box shares the area from
  // 0.62 to 0.86 of the height with the clear popup, which therefore covers it while open.
  ui::Text& status = ui.AddLabel(canvas, "", statusParts);

  EditorUi editor{ui, canvas, {}};
  const MainView mainView = BuildMainView(editor, templates);
  CreateViewController* createView = BuildCreateView(editor);
  const EditView editView = BuildEditView(editor, templates);
  const PreviewView previewView = BuildPreviewView(editor);

  engine.CreateObject("PropCollection").AddComponentWith<PropCollection>([&](PropCollection& p) {
    // The order of these entries is the order of the cells in the prop grid: the cube first, then
    // the video. Where two objects have the same name, Find returns the earlier entry, so a new
    // kind of prop needs a name of its own.
    p.Templets.push_back(Templet{templates.cube, LoadIcon(engine, *templates.kept, kCubeIcon)});
    p.Templets.push_back(Templet{templates.video, LoadIcon(engine, *templates.kept, kVideoIcon)});
  });

  // Comes after the views because it is given their controllers, switches and labels. The session
  // and map entries are templates to copy from, not live objects.
  auto* manager = engine.CreateObject("ViewManager").AddComponentWith<ViewManager>([&](ViewManager& v) {
    v.LumoSession = templates.lumoSession;
    v.MapControllerTemplate = templates.mapController;
    v.MainView = mainView.controller;
    v.CreateView = createView;
    v.EditView = editView.controller;
    v.PreviewView = previewView.view;
    v.Status = &status;
    v.EditPointCloudUI = editView.pointCloud;
    v.PreviewPointCloudUI = previewView.pointCloud;
    v.RecycleBinText = mainView.recycleText;
    v.MainViewRecycleBinClearMapCacheOnly = false;
  });
  // Completes the Back buttons of the create, edit and preview views, which so far just hide their
  // own view.
  for (ui::Button* button : editor.backs) button->onClick.AddPersistent(manager, "LoadMainView");
  // Adds the hiding of the main view to the three buttons before the call that loads the chosen
  // view, so each click both leaves this view and opens the next.
  for (ui::Button* b : {mainView.create, mainView.edit, mainView.preview})
    b->onClick.AddPersistent(mainView.view, "SetActive", false);
  mainView.create->onClick.AddPersistent(manager, "LoadCreateView");
  mainView.edit->onClick.AddPersistent(manager, "LoadEditView");
  mainView.preview->onClick.AddPersistent(manager, "LoadPreviewView");
  // Both switches report to the same operation and pass their new value, so the manager needs no
  // separate handling for the edit and the preview view.
  editView.pointCloud->onValueChanged.AddPersistentDynamic(manager, "ShowParticle");
  previewView.pointCloud->onValueChanged.AddPersistentDynamic(manager, "ShowParticle");
}

void AddSparseMapEditorScenes(engine::Engine& engine) {
  // Registers the builder under the scene's name and creates no objects itself; the scene's
  // content is made when the engine calls BuildScene.
  engine.AddSceneToBuild(std::string(kSceneName), BuildScene);
}

}  // namespace SpatialMap_SparseSpatialMap
