// The module's scenes, built in code.

#include "app/module_setup.h"
#include "capture/camera_recording_sample.h"
#include "capture/camera_state_controller.h"
#include "capture/debug_test.h"
#include "capture/lumo_camera_plane.h"
#include "content/json_deserialize.h"
#include "host_bridge/native_message_bridge.h"
#include "interaction/screen_touch.h"
#include "launcher/launcher_scene.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/render_camera.h"
#include "platform/ar/world_root.h"
#include "platform/engine/camera.h"
#include "scene_options.h"
#include "sparse_map_editor/sparse_map_editor_scene.h"
#include "target_demos/target_demo_scenes.h"
#include "tracking_demos/tracking_demo_scenes.h"

namespace armod {

namespace {

// Builds the module's AR scene and its closed scene in code, and registers these and the other
// subsystems' scenes with the engine. AddScenes walks one table of functions, and each puts its
// builders on the build list, so table order decides the scene indices. A builder creates its
// objects, then wires components together by handing over plain pointers. Creation order therefore
// matters: the camera exists before the session that refers to it, and the recorder and image
// renderer before the bridge and camera plane that take them.
void BuildArScene(engine::Engine& engine, engine::Scene&) {
  auto& bridgeObject = engine.CreateObject("NativeMessageBridge");
  auto& sessionObject = engine.CreateObject("AR Session");
  auto& worldRoot = engine.CreateObject("WorldRoot");
  auto* camera = &ar::AddSessionCamera(engine, sessionObject);
  auto& cameraObject = camera->Owner();
  cameraObject.AddComponent<CameraStateController>();
  auto* capture = cameraObject.AddComponent<CameraRecordingSample>();
  cameraObject.AddComponent<ScreenTouch>();
  sessionObject.AddComponentWith<ar::ArSession>([&](ar::ArSession& s) {
    s.camera = camera;
    s.cameraRoot = &cameraObject;
    s.worldRoot = worldRoot.AddComponent<ar::WorldRoot>();
  });

  // The names come from JsonDeserialize's constants rather than literals, so both places agree on
  // them. The tracker and the render camera are children of this root.
  auto& trackerRoot = engine.CreateObject(std::string(JsonDeserialize::kTrackerRoot));
  engine.CreateObject(std::string(JsonDeserialize::kTrackerName), &trackerRoot.GetTransform())
      .AddComponent<ar::ImageTracker>();
  auto& renderCamera =
      engine.CreateObject(std::string(JsonDeserialize::kRenderCameraName), &trackerRoot.GetTransform());
  auto* renderer = renderCamera.AddComponent<ar::CameraImageRenderer>();
  renderCamera.AddComponentWith<ar::RenderCamera>([&](ar::RenderCamera& r) { r.targetCamera = camera; });

  // The closed scene has an object of this same name, so messages addressed to it have a receiver
  // in either scene; only here is isNeedCallBack true and a recorder attached.
  bridgeObject.AddComponentWith<NativeMessageBridge>([&](NativeMessageBridge& b) {
    b.isNeedCallBack = true;
    b.cameraRecording = capture;
  });

  CreateCameraPlane(engine, *camera, renderer);
  // The option is read once per build, so a change made while the scene is up shows only after the
  // next load.
  if (engine.Service<SceneOptions>().debugOverlay) engine.CreateObject("DebugTest").AddComponent<DebugTest>();
}

void BuildClosedScene(engine::Engine& engine, engine::Scene&) {
  auto& cameraObject = engine.CreateObject("Main Camera");
  cameraObject.SetTag(engine::Camera::kMainCameraTag);
  cameraObject.AddComponent<engine::Camera>();
  engine.CreateObject("NativeMessageBridge")
      .AddComponentWith<NativeMessageBridge>([](NativeMessageBridge& b) { b.isNeedCallBack = false; });
}

// The module's own two scenes: scene 0 the AR scene, scene 1 the scene shown while AR is closed.
void AddModuleScenes(engine::Engine& engine) {
  engine.AddSceneToBuild("ARScene", BuildArScene);
  engine.AddSceneToBuild("ClosedScene", BuildClosedScene);
}

// A plain function pointer keeps the rows constant expressions, so the table needs no start-up
// code.
struct SceneRegistration {
  const char* folder;
  void (*addScenes)(engine::Engine& engine);
};

// The one table of scenes: each subsystem folder with scenes exports `Add<Folder>Scenes(engine::Engine&)`
// and has one row here. Rows add their scenes to the build list in this order; the module's two come
// first, as hosts load them by index.
constexpr SceneRegistration kSceneRegistrations[] = {
    {"app", AddModuleScenes},
    {"tracking_demos", tracking_demos::AddTrackingDemoScenes},
    {"target_demos", target_demos::AddTargetDemoScenes},
    {"launcher", AllSamplesLauncher::AddLauncherScenes},
    {"sparse_map_editor", SpatialMap_SparseSpatialMap::AddSparseMapEditorScenes},
};

}  // namespace

void AddScenes(engine::Engine& engine) {
  // A row placed above "app" would shift the AR scene away from index 0.
  for (const SceneRegistration& row : kSceneRegistrations) row.addScenes(engine);
}

}  // namespace armod
