/*
 * Assembles the object trees of two image target demos and hands them, with the video scene's
 * builder, to the engine's build list. Both builders here start from BuildImageTrackingSession,
 * then add a canvas with buttons and one sample component that gets its references in a setup
 * lambda. Order matters in them: what a lambda captures must exist before the component is added,
 * and a button is bound once the sample exists.
 */
#include "target_demos/target_demo_scenes.h"

#include <memory>

#include "capture/debug_test.h"
#include "capture/lumo_camera_plane.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/cloud_recognizer.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/render_camera.h"
#include "platform/assets/builtin_resources.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_assets.h"
#include "platform/engine/transform.h"
#include "platform/graphics/primitives.h"
#include "target_demos/cloud_recognizer_sample.h"
#include "target_demos/target_on_the_fly_sample.h"
#include "target_demos/video_scene.h"
#include "tracking_demos/demo_scene_parts.h"

namespace target_demos {

// The camera is made first because the session, the render camera and the camera plane are all
// given it. Callers use the returned session to parent further objects or to reach the tracker.
ar::ArSession& BuildImageTrackingSession(engine::Engine& engine) {
  auto& sessionObject = engine.CreateObject("AR Session");
  auto* camera = &ar::AddSessionCamera(engine, sessionObject);
  auto& cameraObject = camera->Owner();
  auto* session = sessionObject.AddComponentWith<ar::ArSession>([&](ar::ArSession& s) {
    s.camera = camera;
    s.cameraRoot = &cameraObject;
  });
  // The tracker has to stay below the session object: the on-the-fly and video scenes look it up
  // with GetComponentInChildren from the session's owner.
  engine.CreateObject("ImageTracker", &sessionObject.GetTransform()).AddComponent<ar::ImageTracker>();
  auto& renderCamera = engine.CreateObject("RenderCamera", &sessionObject.GetTransform());
  auto* renderer = renderCamera.AddComponent<ar::CameraImageRenderer>();
  renderCamera.AddComponentWith<ar::RenderCamera>([&](ar::RenderCamera& r) { r.targetCamera = camera; });
  CreateCameraPlane(engine, *camera, renderer);
  engine.CreateObject("DebugTest").AddComponent<DebugTest>();
  return *session;
}

namespace {

void BuildCloudRecognition(engine::Engine& engine, engine::Scene&) {
  ar::ArSession& session = BuildImageTrackingSession(engine);
  // Its service settings are the host's, which the package holds: nothing of them is in the scene.
  auto* recognizer =
      engine.CreateObject("CloudRecognizer", &session.GetTransform()).AddComponent<ar::CloudRecognizer>();
  // The count matches the buttons that follow, here Clear All and Back; the on-the-fly scene
  // passes 3 for its two buttons and Back.
  tracking_demos::DemoCanvas canvas(engine, 2);
  ui::Button& clearAll = canvas.AddButton("ClearAll", "Clear All");
  canvas.AddBack();
  auto* sample = engine.CreateObject("CloudRecognizerSample")
                     .AddComponentWith<ImageTracking_CloudRecognition::CloudRecognizerSample>(
                         [&](ImageTracking_CloudRecognition::CloudRecognizerSample& s) {
                           s.Session = &session;
                           s.CloudRecognizer = recognizer;
                           s.Status = canvas.Status();
                         });
  clearAll.onClick.AddPersistent(sample, "ClearAll");
}

// The marker on a photo target: a small cube standing on the picture.
std::unique_ptr<engine::SceneObject> MakeMarkerTemplate(engine::Engine& engine) {
  // The offset is half the scale, so a cube of edge 1 shrinks to 0.5 and spans z from -0.5 to 0,
  // with one face on the target's plane.
  std::unique_ptr<engine::SceneObject> cube =
      graphics::MakeCubeTemplate(engine, "Cube", assets::BuiltinResources::kContentMaterial);
  cube->GetTransform().SetLocalPosition({0, 0, -0.25f});
  cube->GetTransform().SetLocalScale(engine::Vector3(0.5f));
  return cube;
}

void BuildTargetOnTheFly(engine::Engine& engine, engine::Scene&) {
  ar::ArSession& session = BuildImageTrackingSession(engine);
  tracking_demos::DemoCanvas canvas(engine, 3);
  ui::Button& create = canvas.AddButton("StartCreateTarget", "Create Target");
  ui::Button& clear = canvas.AddButton("ClearAllTarget", "Clear All Targets");
  canvas.AddBack();
  auto& sampleObject = engine.CreateObject("TargetOnTheFlySample");
  auto* kept = sampleObject.AddComponent<engine::SceneAssets>();
  // SceneAssets takes over the template from the unique_ptr, and the sample gets only a pointer to
  // it for making copies.
  engine::SceneObject* cube = &kept->Keep(MakeMarkerTemplate(engine));
  auto* sample = sampleObject.AddComponentWith<ImageTracking_TargetOnTheFly::TargetOnTheFlySample>(
      [&](ImageTracking_TargetOnTheFly::TargetOnTheFlySample& s) {
        s.Filter = session.Owner().GetComponentInChildren<ar::ImageTracker>(true);
        s.Cube = cube;
      });
  // The operation is found by its text, which must equal a name in
  // TargetOnTheFlySample::Operations; the compiler does not notice a rename on one side.
  create.onClick.AddPersistent(sample, "StartCreateTarget");
  clear.onClick.AddPersistent(sample, "ClearAllTarget");
}

}  // namespace

void AddTargetDemoScenes(engine::Engine& engine) {
  engine.AddSceneToBuild(kCloudRecognitionScene, BuildCloudRecognition);
  engine.AddSceneToBuild(kTargetOnTheFlyScene, BuildTargetOnTheFly);
  engine.AddSceneToBuild(kVideoScene, BuildVideoScene);
}

}  // namespace target_demos
