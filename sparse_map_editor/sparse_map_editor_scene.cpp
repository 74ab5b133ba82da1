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
#include "platform/assets/mesh_filter.h"
#include "platform/assets/mesh_renderer.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "platform/engine/scene_loader.h"
#include "platform/engine/transform.h"
#include "platform/media/video_player.h"
#include "platform/physics/box_collider.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/touch_gesture_controller.h"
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
constexpr float kPropGridHeight = 200;
const engine::Color kPanelColor{0.1f, 0.1f, 0.1f, 0.8f};
const engine::Color kDockColor{0.92f, 0.92f, 0.92f, 0.9f};
const engine::Color kOutlineColor{1, 0.8f, 0.1f, 0.45f};
const engine::Vector3 kVideoScale{0.32f, 0.18f, 0.02f};
constexpr const char* kVideoClip = "SampleVideos/sample.mp4";
// Pictures of the prop grid, in the shipped data folder.
constexpr const char* kCubeIcon = "sparse_map_editor/cube_icon.png";
constexpr const char* kVideoIcon = "sparse_map_editor/video_icon.jpg";

// Keeps the object templates the scene's scripts copy from; they go with the scene.
class EditorTemplates : public engine::Script {
 public:
  EditorTemplates() = default;
  EditorTemplates(const EditorTemplates&) = delete;
  std::vector<std::unique_ptr<engine::SceneObject>> templates;
  std::vector<std::unique_ptr<assets::Material>> materials;
  std::vector<std::unique_ptr<assets::Texture2D>> icons;
};

// Gives each copy of a video screen a material of its own, so every screen shows its own video's frames
// and a paused screen does not show those of another that plays.
class ScreenMaterial : public engine::Script {
 public:
  ScreenMaterial() = default;
  ScreenMaterial(const ScreenMaterial& other) : Script(other) {}

  assets::Material* Own() const { return own_.get(); }

 protected:
  void OnCreated() override {
    auto* renderer = Owner().GetComponent<assets::MeshRenderer>();
    if (!renderer || !renderer->material) return;
    own_ = std::make_unique<assets::Material>(*renderer->material);
    renderer->material = own_.get();
    if (auto* player = Owner().GetComponent<media::VideoPlayer>()) player->targetMaterial = own_.get();
  }

 private:
  std::unique_ptr<assets::Material> own_;
};

struct Box {
  engine::Vector2 min;
  engine::Vector2 max;
};

engine::SceneObject& Element(engine::Engine& engine, const std::string& name, engine::SceneObject& parent,
                             Box box) {
  engine::SceneObject& object = engine.CreateObject(name, &parent.GetTransform());
  object.AddComponentWith<ui::RectTransform>([&](ui::RectTransform& r) {
    r.anchorMin = box.min;
    r.anchorMax = box.max;
    r.offsetMin = r.offsetMax = engine::Vector2(0);
  });
  return object;
}

ui::Text& Label(engine::Engine& engine, engine::SceneObject& parent, const std::string& text,
                const std::string& name = "Text", Box box = {{0, 0}, {1, 1}}) {
  return *Element(engine, name, parent, box).AddComponentWith<ui::Text>([&](ui::Text& t) {
    t.text = text;
    t.fontSize = kFontSize;
    t.raycastTarget = false;
  });
}

ui::Image& Panel(engine::SceneObject& object, engine::Color color) {
  return *object.AddComponentWith<ui::Image>([&](ui::Image& i) { i.color = color; });
}

ui::Button& AddButton(engine::Engine& engine, const std::string& name, engine::SceneObject& parent, Box box,
                      const std::string& label, const std::string& labelName = "Text") {
  engine::SceneObject& object = Element(engine, name, parent, box);
  ui::Image& image = Panel(object, engine::kWhite);
  Label(engine, object, label, labelName);
  return *object.AddComponentWith<ui::Button>([&](ui::Button& b) { b.targetGraphic = &image; });
}

ui::Toggle& AddToggle(engine::Engine& engine, const std::string& name, engine::SceneObject& parent, Box box,
                      const std::string& label, bool isOn) {
  engine::SceneObject& object = Element(engine, name, parent, box);
  ui::Image& image = Panel(object, engine::kWhite);
  engine::SceneObject& mark = Element(engine, "Checkmark", object, {{0.02f, 0.15f}, {0.15f, 0.85f}});
  auto* check = mark.AddComponentWith<ui::Image>([](ui::Image& i) {
    i.color = engine::Color{0.2f, 0.7f, 0.3f, 1};
    i.raycastTarget = false;
  });
  Label(engine, object, label, "Label", {{0.18f, 0}, {1, 1}});
  return *object.AddComponentWith<ui::Toggle>([&](ui::Toggle& t) {
    t.targetGraphic = &image;
    t.graphic = check;
    t.SetIsOnWithoutNotify(isOn);
  });
}

// The bottom row of a view: the i-th of `count` equal slots.
Box BottomSlot(int i, int count) {
  const float width = 1.0f / static_cast<float>(count);
  return {{width * static_cast<float>(i) + 0.01f, 0.01f}, {width * static_cast<float>(i + 1) - 0.01f, 0.08f}};
}

std::unique_ptr<engine::SceneObject> MakeSessionTemplate(engine::Engine& engine) {
  std::unique_ptr<engine::SceneObject> root = engine.CreateTemplate("LumoSession");
  auto& worldRoot = engine.CreateObject("WorldRoot", &root->GetTransform());
  auto* world = worldRoot.AddComponent<ar::WorldRoot>();
  auto* camera = &ar::AddSessionCamera(engine, *root);
  auto& cameraObject = camera->Owner();
  engine.CreateObject("MotionTracking", &root->GetTransform()).AddComponent<ar::MotionTrackingCamera>();
  engine.CreateObject("SparseSpatialMapWorker", &root->GetTransform())
      .AddComponentWith<ar::SparseSpatialMapWorker>([](ar::SparseSpatialMapWorker& w) {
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

std::unique_ptr<engine::SceneObject> MakeCubeTemplate(engine::Engine& engine) {
  std::unique_ptr<engine::SceneObject> cube = engine.CreateTemplate("Cube");
  auto& resources = engine.Service<assets::BuiltinResources>();
  cube->AddComponentWith<assets::MeshFilter>([&](assets::MeshFilter& f) {
    f.mesh = resources.Load<assets::Mesh>(assets::BuiltinResources::kCubeMesh);
  });
  cube->AddComponentWith<assets::MeshRenderer>([&](assets::MeshRenderer& r) {
    r.material = resources.Load<assets::Material>(assets::BuiltinResources::kDefaultMaterial);
  });
  cube->AddComponent<physics::BoxCollider>();
  cube->GetTransform().SetLocalScale(engine::Vector3(kCubeScale));
  return cube;
}

// A video prop: a flat box that the selection ray hits, with the video on its face toward the viewer.
std::unique_ptr<engine::SceneObject> MakeVideoTemplate(engine::Engine& engine, EditorTemplates& templates) {
  std::unique_ptr<engine::SceneObject> box = engine.CreateTemplate("Video");
  auto& resources = engine.Service<assets::BuiltinResources>();
  box->AddComponentWith<assets::MeshFilter>([&](assets::MeshFilter& f) {
    f.mesh = resources.Load<assets::Mesh>(assets::BuiltinResources::kCubeMesh);
  });
  box->AddComponentWith<assets::MeshRenderer>([&](assets::MeshRenderer& r) {
    r.material = resources.Load<assets::Material>(assets::BuiltinResources::kDefaultMaterial);
  });
  box->AddComponent<physics::BoxCollider>();
  box->GetTransform().SetLocalScale(kVideoScale);

  templates.materials.push_back(std::make_unique<assets::Material>("VideoScreen"));
  assets::Material* material = templates.materials.back().get();
  engine::SceneObject& screen = engine.CreateObject("Screen", &box->GetTransform());
  screen.GetTransform().SetLocalPosition({0, 0, -0.51f});
  screen.AddComponentWith<assets::MeshFilter>([&](assets::MeshFilter& f) {
    f.mesh = resources.Load<assets::Mesh>(assets::BuiltinResources::kQuadMesh);
  });
  screen.AddComponentWith<assets::MeshRenderer>([&](assets::MeshRenderer& r) { r.material = material; });
  screen.AddComponentWith<media::VideoPlayer>([&](media::VideoPlayer& p) {
    p.source = media::VideoSource::Url;
    p.isLooping = true;
    p.targetMaterial = material;
  });
  screen.AddComponentWith<VideoPlayerAgent>([](VideoPlayerAgent& a) { a.VideoInShippedData = kVideoClip; });
  screen.AddComponent<ScreenMaterial>();
  return box;
}

// A prop's picture from the shipped data folder; none, with a warning, when it cannot be read.
engine::Texture* LoadIcon(engine::Engine& engine, EditorTemplates& templates, const std::string& path) {
  const std::string file = engine.ShippedDataFolder() + "/" + path;
  try {
    templates.icons.push_back(
        std::make_unique<assets::Texture2D>(assets::DecodeImage(engine.Files().ReadAllBytes(file))));
    templates.icons.back()->SetName(path);
    return templates.icons.back().get();
  } catch (const std::exception& e) {
    engine.GetLog().Warning("Prop icon " + file + " cannot be read: " + e.what());
    return nullptr;
  }
}

// The selection's outline: a mesh holder without a mesh of its own and without a collider, so a ray
// still selects the prop under it.
std::unique_ptr<engine::SceneObject> MakeOutlineTemplate(engine::Engine& engine, EditorTemplates& templates) {
  std::unique_ptr<engine::SceneObject> outline = engine.CreateTemplate("Outline");
  templates.materials.push_back(std::make_unique<assets::Material>("Outline"));
  assets::Material* material = templates.materials.back().get();
  material->color = kOutlineColor;
  outline->AddComponent<assets::MeshFilter>();
  outline->AddComponentWith<assets::MeshRenderer>([&](assets::MeshRenderer& r) { r.material = material; });
  return outline;
}

// The prop placement: an icon that follows the finger while a prop is made (it takes no pointer, or the
// finger would always be over the UI) and the gestures that move a selected prop.
Dragger& AddPropDragger(engine::Engine& engine, engine::SceneObject& editView, engine::SceneObject* outline) {
  engine::SceneObject& object = engine.CreateObject("PropDragger", &editView.GetTransform());
  object.AddComponentWith<ui::RectTransform>([](ui::RectTransform& r) {
    r.anchorMin = r.anchorMax = {0, 0};
    r.offsetMin = {-50, -50};
    r.offsetMax = {50, 50};
  });
  object.AddComponentWith<ui::Image>([](ui::Image& i) {
    i.raycastTarget = false;
    i.SetEnabled(false);
  });
  object.AddComponent<ui::TouchGestureController>();
  return *object.AddComponentWith<Dragger>([&](Dragger& d) { d.OutlineTemplate = outline; });
}

// A map cell: its background takes the pointer down, its label shows the map name, its delete button
// shows while it is selected.
std::unique_ptr<engine::SceneObject> MakeCellTemplate(engine::Engine& engine) {
  std::unique_ptr<engine::SceneObject> cell = engine.CreateTemplate("MapCell");
  cell->AddComponent<ui::RectTransform>();
  Panel(*cell, engine::kWhite);
  Label(engine, *cell, "", "Text", {{0.05f, 0.45f}, {0.95f, 0.95f}});
  ui::Button& remove = AddButton(engine, "DeleteButton", *cell, {{0.55f, 0.08f}, {0.95f, 0.42f}}, "Delete");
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
  ui::Image& icon = Panel(*cell, engine::kWhite);
  auto* trigger = cell->AddComponent<ui::EventTrigger>();
  auto* controller =
      cell->AddComponentWith<PropCellController>([&](PropCellController& c) { c.Icon = &icon; });
  trigger->pointerDown.AddPersistent(controller, "OnPointerDown");
  trigger->pointerUp.AddPersistent(controller, "OnPointerUp");
  return cell;
}

// The i-th of `count` equal slots of a row of controls between the heights `bottom` and `top`.
Box RowSlot(int i, int count, float bottom, float top) {
  const float width = 1.0f / static_cast<float>(count);
  return {{width * static_cast<float>(i) + 0.01f, bottom}, {width * static_cast<float>(i + 1) - 0.01f, top}};
}

// A view's way back to the main view.
void AddBackToMain(engine::Engine& engine, engine::SceneObject& view, std::vector<ui::Button*>& backs,
                   Box box) {
  ui::Button& back = AddButton(engine, "BackButton", view, box, "Back");
  back.onClick.AddPersistent(&view, "SetActive", false);
  backs.push_back(&back);
}

}  // namespace

void BuildScene(engine::Engine& engine, engine::Scene&) {
  engine.CreateObject("Camera").AddComponent<engine::Camera>();

  engine::SceneObject& holder = engine.CreateObject("SceneTemplates");
  auto* templates = holder.AddComponent<EditorTemplates>();
  std::unique_ptr<engine::SceneObject> sessionTemplate = MakeSessionTemplate(engine);
  std::unique_ptr<engine::SceneObject> mapTemplate = engine.CreateTemplate("SparseSpatialMap");
  auto* mapController = mapTemplate->AddComponent<ar::SparseSpatialMap>();
  std::unique_ptr<engine::SceneObject> cellTemplate = MakeCellTemplate(engine);
  std::unique_ptr<engine::SceneObject> cubeTemplate = MakeCubeTemplate(engine);
  std::unique_ptr<engine::SceneObject> propCellTemplate = MakePropCellTemplate(engine);
  engine::SceneObject* lumoSession = sessionTemplate.get();
  engine::SceneObject* cell = cellTemplate.get();
  engine::SceneObject* propCell = propCellTemplate.get();
  engine::SceneObject* cube = cubeTemplate.get();
  std::unique_ptr<engine::SceneObject> outlineTemplate = MakeOutlineTemplate(engine, *templates);
  engine::SceneObject* outline = outlineTemplate.get();
  templates->templates.push_back(std::move(outlineTemplate));
  std::unique_ptr<engine::SceneObject> videoTemplate = MakeVideoTemplate(engine, *templates);
  engine::SceneObject* video = videoTemplate.get();
  templates->templates.push_back(std::move(videoTemplate));
  templates->templates.push_back(std::move(sessionTemplate));
  templates->templates.push_back(std::move(mapTemplate));
  templates->templates.push_back(std::move(cellTemplate));
  templates->templates.push_back(std::move(cubeTemplate));
  templates->templates.push_back(std::move(propCellTemplate));

  engine::SceneObject& canvas = engine.CreateObject("Canvas");
  canvas.AddComponent<ui::Canvas>();
  canvas.AddComponent<ui::RectTransform>();
  ui::Text& status = Label(engine, canvas, "", "Status", {{0.37f, 0.62f}, {0.98f, 0.98f}});
  status.color = engine::kWhite;
  status.fontSize = 28;

  // The views' Back buttons, which also return to the main view once the view manager exists.
  std::vector<ui::Button*> backs;

  // The main view: the dock with the map grid along the left edge, the controls along the bottom.
  engine::SceneObject& mainView = Element(engine, "MainView", canvas, {{0, 0}, {1, 1}});
  mainView.SetActive(false);
  engine::SceneObject& dock = Element(engine, "MapDock", mainView, {{0, 0.1f}, {0.35f, 0.9f}});
  Panel(dock, kDockColor);
  engine::SceneObject& gridObject = engine.CreateObject("MapGrid", &dock.GetTransform());
  gridObject.AddComponentWith<ui::RectTransform>([](ui::RectTransform& r) {
    r.anchorMin = {0, 1};
    r.anchorMax = {1, 1};
    r.pivot = {0.5f, 1};
    r.offsetMin = {0, 0};
    r.offsetMax = {0, 0};
  });
  gridObject.AddComponentWith<ui::GridLayoutGroup>([](ui::GridLayoutGroup& g) {
    g.constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    g.constraintCount = 1;
  });
  auto* grid =
      gridObject.AddComponentWith<MapGridController>([&](MapGridController& g) { g.MapCellTemplate = cell; });
  ui::Button& open = AddButton(engine, "OpenButton", mainView, {{0.01f, 0.91f}, {0.2f, 0.96f}}, "Maps");
  open.Owner().SetActive(false);
  auto* dockController =
      dock.AddComponentWith<MapDockController>([&](MapDockController& d) { d.OpenButton = &open; });
  open.onClick.AddPersistent(dockController, "ShowAndHide", true);

  ui::Button& create = AddButton(engine, "Create", mainView, BottomSlot(0, 5), "Create");
  ui::Button& edit = AddButton(engine, "Edit", mainView, BottomSlot(1, 5), "Edit");
  ui::Button& preview = AddButton(engine, "Preview", mainView, BottomSlot(2, 5), "Preview");
  ui::Button& recycle = AddButton(engine, "RecycleBin", mainView, BottomSlot(3, 5), "", "RecycleBinText");
  ui::Text* recycleText =
      recycle.Owner().GetTransform().Find("RecycleBinText")->Owner().GetComponent<ui::Text>();
  ui::Button& back = AddButton(engine, "Back", mainView, BottomSlot(4, 5), "Back");
  auto* loader = back.Owner().AddComponent<engine::SceneLoader>();
  back.onClick.AddPersistent(loader, "LoadScene", std::string(kLauncherScene));

  engine::SceneObject& clear = Element(engine, "ClearPupup", mainView, {{0.37f, 0.62f}, {0.98f, 0.86f}});
  Panel(clear, kPanelColor);
  Label(engine, clear, "Delete the maps?", "Text", {{0.05f, 0.5f}, {0.95f, 0.95f}}).color = engine::kWhite;
  ui::Button& clearOk = AddButton(engine, "ClearOK", clear, {{0.05f, 0.08f}, {0.45f, 0.42f}}, "OK");
  ui::Button& clearCancel =
      AddButton(engine, "ClearCancel", clear, {{0.55f, 0.08f}, {0.95f, 0.42f}}, "Cancel");
  clearOk.onClick.AddPersistent(grid, "ClearAll");
  clearOk.onClick.AddPersistent(&clear, "SetActive", false);
  clearCancel.onClick.AddPersistent(&clear, "SetActive", false);
  recycle.onClick.AddPersistent(&clear, "SetActive", true);

  auto* mainController = mainView.AddComponentWith<MainViewController>([&](MainViewController& m) {
    m.Edit = &edit;
    m.Preview = &preview;
    m.Create = &create;
    m.ClearPupup = &clear;
    m.MapGrid = grid;
  });

  // The create view: scan, then name and upload in the popup.
  engine::SceneObject& createView = Element(engine, "CreateView", canvas, {{0, 0}, {1, 1}});
  createView.SetActive(false);
  ui::Button& save = AddButton(engine, "SaveButton", createView, BottomSlot(0, 3), "Save");
  ui::Button& tipsButton = AddButton(engine, "TipsButton", createView, BottomSlot(1, 3), "Tips");
  ui::Button& createBack = AddButton(engine, "BackButton", createView, BottomSlot(2, 3), "Back");
  createBack.onClick.AddPersistent(&createView, "SetActive", false);
  backs.push_back(&createBack);
  engine::SceneObject& tips = Element(engine, "Tips", createView, {{0.02f, 0.1f}, {0.34f, 0.4f}});
  Panel(tips, kPanelColor);
  Label(
      engine, tips,
      "Move the phone slowly around the place to scan it.\nSave is usable once the map holds enough points.")
      .color = engine::kWhite;

  engine::SceneObject& popup = Element(engine, "UploadPopup", createView, {{0.05f, 0.1f}, {0.95f, 0.9f}});
  Panel(popup, kPanelColor);
  engine::SceneObject& nameObject = Element(engine, "MapNameInput", popup, {{0.05f, 0.86f}, {0.95f, 0.95f}});
  ui::Image& nameBack = Panel(nameObject, engine::kWhite);
  ui::Text& nameText = Label(engine, nameObject, "");
  auto* nameInput = nameObject.AddComponentWith<ui::InputField>([&](ui::InputField& f) {
    f.targetGraphic = &nameBack;
    f.textComponent = &nameText;
  });
  engine::SceneObject& border = Element(engine, "PreviewImageBorder", popup, {{0.2f, 0.36f}, {0.8f, 0.84f}});
  ui::Image& borderImage = Panel(border, engine::Color{0.2f, 0.58f, 0.99f, 1});
  borderImage.raycastTarget = false;
  engine::SceneObject& pictureObject =
      Element(engine, "PreviewImage", popup, {{0.22f, 0.37f}, {0.78f, 0.83f}});
  auto* picture = pictureObject.AddComponent<ui::RawImage>();
  auto* pictureTap = pictureObject.AddComponent<ui::EventTrigger>();
  ui::Toggle& previewToggle =
      AddToggle(engine, "PreviewToggle", popup, {{0.05f, 0.27f}, {0.6f, 0.34f}}, "Upload preview", true);
  ui::Button& snapshot =
      AddButton(engine, "SnapshotButton", popup, {{0.62f, 0.27f}, {0.95f, 0.34f}}, "Snapshot");
  ui::Text& withPreview = Label(engine, popup, "The picture is uploaded with the map.", "InfoWithPreview",
                                {{0.05f, 0.19f}, {0.95f, 0.26f}});
  ui::Text& withoutPreview = Label(engine, popup, "The map is uploaded without a picture.",
                                   "InfoWithoutPreview", {{0.05f, 0.19f}, {0.95f, 0.26f}});
  withPreview.color = withoutPreview.color = engine::kWhite;
  withoutPreview.Owner().SetActive(false);
  ui::Text& saveStatus =
      Label(engine, popup, CreateViewController::kStatusText, "SaveStatus", {{0.05f, 0.12f}, {0.95f, 0.18f}});
  saveStatus.color = engine::kWhite;
  ui::Button& ok = AddButton(engine, "UploadOKButton", popup, {{0.05f, 0.02f}, {0.45f, 0.1f}}, "OK");
  ui::Button& cancel =
      AddButton(engine, "UploadCancelButton", popup, {{0.55f, 0.02f}, {0.95f, 0.1f}}, "Cancel");
  popup.SetActive(false);

  auto* createController = createView.AddComponentWith<CreateViewController>([&](CreateViewController& c) {
    c.Tips = &tips;
    c.UploadPopup = &popup;
    c.InfoWithPreview = &withPreview.Owner();
    c.InfoWithoutPreview = &withoutPreview.Owner();
    c.MapNameInput = nameInput;
    c.UploadOKButton = &ok;
    c.UploadCancelButton = &cancel;
    c.SaveButton = &save;
    c.TipsButton = &tipsButton;
    c.SnapshotButton = &snapshot;
    c.PreviewToggle = &previewToggle;
    c.PreviewImage = picture;
    c.PreviewImageBorder = &borderImage;
    c.SaveStatus = &saveStatus;
    c.BackButton = &createBack;
  });
  save.onClick.AddPersistent(createController, "Save");
  tipsButton.onClick.AddPersistent(createController, "ShowTips");
  snapshot.onClick.AddPersistent(createController, "Snapshot");
  previewToggle.onValueChanged.AddPersistentDynamic(createController, "TogglePreview");
  pictureTap->pointerClick.AddPersistent(createController, "TogglePreview");
  nameInput->onValueChanged.AddPersistentDynamic(createController, "OnMapNameChange");
  ok.onClick.AddPersistent(createController, "Upload");
  cancel.onClick.AddPersistent(createController, "CancelUpload");

  // The edit view: the prop grid along the bottom edge above the point-cloud switch and the way back, the
  // prop controls above the grid, the tips at the upper left.
  engine::SceneObject& editView = Element(engine, "EditView", canvas, {{0, 0}, {1, 1}});
  editView.SetActive(false);
  ui::Toggle& editCloud =
      AddToggle(engine, "EditPointCloudUI", editView, BottomSlot(0, 2), "Point Cloud", true);
  AddBackToMain(engine, editView, backs, BottomSlot(1, 2));
  engine::SceneObject& propGrid = engine.CreateObject("PropGrid", &editView.GetTransform());
  propGrid.AddComponentWith<ui::RectTransform>([](ui::RectTransform& r) {
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 0};
    r.pivot = {0, 0};
    r.offsetMin = {0, kPropGridBottom};
    r.offsetMax = {0, kPropGridBottom + kPropGridHeight};
  });
  propGrid.AddComponentWith<ui::GridLayoutGroup>([](ui::GridLayoutGroup& g) {
    g.constraint = ui::GridLayoutGroup::Constraint::FixedRowCount;
    g.constraintCount = 1;
  });
  auto* propGridController = propGrid.AddComponentWith<PropGridController>(
      [&](PropGridController& g) { g.PropCellTemplate = propCell; });
  constexpr float kRowBottom = 0.2f, kRowTop = 0.25f;
  ui::Toggle& freeMove =
      AddToggle(engine, "FreeMove", editView, RowSlot(0, 5, kRowBottom, kRowTop), "Free", true);
  ui::Toggle& videoPlayable =
      AddToggle(engine, "VideoPlayable", editView, RowSlot(1, 5, kRowBottom, kRowTop), "Video", false);
  ui::Button& deleteProp =
      AddButton(engine, "DeleteProp", editView, RowSlot(2, 5, kRowBottom, kRowTop), "Delete");
  ui::Button& saveProps =
      AddButton(engine, "SaveProps", editView, RowSlot(3, 5, kRowBottom, kRowTop), "Save");
  ui::Button& editTipsButton =
      AddButton(engine, "TipsButton", editView, RowSlot(4, 5, kRowBottom, kRowTop), "Tips");
  engine::SceneObject& editTips = Element(engine, "Tips", editView, {{0.02f, 0.62f}, {0.35f, 0.9f}});
  Panel(editTips, kPanelColor);
  Label(engine, editTips,
        "Drag a prop from the grid onto the map.\nTap a prop to select it; move it with one finger, turn and "
        "scale it with two.\nSave keeps the props of the map.")
      .color = engine::kWhite;
  // Last, so the icon that follows the finger draws over the view's controls.
  Dragger& dragger = AddPropDragger(engine, editView, outline);
  dragger.FreeMove = &freeMove.Owner();
  dragger.VideoPlayable = &videoPlayable;
  freeMove.onValueChanged.AddPersistentDynamic(&dragger, "SetFreeMove");
  videoPlayable.onValueChanged.AddPersistentDynamic(&dragger, "ToggleVideoPlayable");
  deleteProp.onClick.AddPersistent(&dragger, "DeleteSelection");
  propGridController->PropDragger = &dragger;
  auto* editController = editView.AddComponentWith<EditViewController>([&](EditViewController& e) {
    e.PropDragger = &dragger;
    e.Tips = &editTips;
  });
  saveProps.onClick.AddPersistent(editController, "Save");
  editTipsButton.onClick.AddPersistent(editController, "ShowTips");
  engine::SceneObject& previewView = Element(engine, "PreviewView", canvas, {{0, 0}, {1, 1}});
  previewView.SetActive(false);
  ui::Toggle& previewCloud =
      AddToggle(engine, "PreviewPointCloudUI", previewView, BottomSlot(0, 2), "Point Cloud", false);
  AddBackToMain(engine, previewView, backs, BottomSlot(1, 2));

  engine.CreateObject("PropCollection").AddComponentWith<PropCollection>([&](PropCollection& p) {
    p.Templets.push_back(Templet{cube, LoadIcon(engine, *templates, kCubeIcon)});
    p.Templets.push_back(Templet{video, LoadIcon(engine, *templates, kVideoIcon)});
  });

  auto* manager = engine.CreateObject("ViewManager").AddComponentWith<ViewManager>([&](ViewManager& v) {
    v.LumoSession = lumoSession;
    v.MapControllerTemplate = mapController;
    v.MainView = mainController;
    v.CreateView = createController;
    v.EditView = editController;
    v.PreviewView = &previewView;
    v.Status = &status;
    v.EditPointCloudUI = &editCloud;
    v.PreviewPointCloudUI = &previewCloud;
    v.RecycleBinText = recycleText;
    v.MainViewRecycleBinClearMapCacheOnly = false;
  });
  for (ui::Button* button : backs) button->onClick.AddPersistent(manager, "LoadMainView");
  for (ui::Button* b : {&create, &edit, &preview}) b->onClick.AddPersistent(&mainView, "SetActive", false);
  create.onClick.AddPersistent(manager, "LoadCreateView");
  edit.onClick.AddPersistent(manager, "LoadEditView");
  preview.onClick.AddPersistent(manager, "LoadPreviewView");
  editCloud.onValueChanged.AddPersistentDynamic(manager, "ShowParticle");
  previewCloud.onValueChanged.AddPersistentDynamic(manager, "ShowParticle");
}

void AddSparseMapEditorScenes(engine::Engine& engine) {
  engine.AddSceneToBuild(std::string(kSceneName), BuildScene);
}

}  // namespace SpatialMap_SparseSpatialMap
