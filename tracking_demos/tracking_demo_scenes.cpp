/*
 * Builds the tracking demo scenes in code and registers a builder for each with the engine. A
 * builder makes the session with the parts it asks for, then the canvas, the model or ball, and
 * the controller that ties them together. Controllers come after the session parts because they
 * search for them when created. Buttons and toggles are bound last, by operation name, since they
 * need the finished controller.
 */
#include "tracking_demos/tracking_demo_scenes.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "capture/debug_test.h"
#include "capture/lumo_camera_plane.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/dense_spatial_map_builder.h"
#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/ar/render_camera.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/ar/surface_tracker.h"
#include "platform/ar/world_root.h"
#include "platform/assets/builtin_resources.h"
#include "platform/assets/mesh.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_assets.h"
#include "platform/engine/transform.h"
#include "platform/graphics/primitives.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/touch_gesture_controller.h"
#include "tracking_demos/ball_game_ui_controller.h"
#include "tracking_demos/demo_scene_parts.h"
#include "tracking_demos/map_building_sparse_dense_sample.h"
#include "tracking_demos/map_building_sparse_sample.h"
#include "tracking_demos/motion_tracking_image_target_ui_controller.h"
#include "tracking_demos/motion_tracking_ui_controller.h"
#include "tracking_demos/surface_tracking_image_target_ui_controller.h"
#include "tracking_demos/surface_tracking_ui_controller.h"

namespace tracking_demos {

namespace {

constexpr const char* kSphereMesh = "TrackingDemos/Sphere";
constexpr float kBallRadius = 0.05f;
constexpr float kBallMass = 0.05f;

// A sphere of diameter 1, in rings and segments.
std::unique_ptr<assets::Mesh> MakeSphere() {
  // The grid has 13 rows of 17 vertices, 221 in all, and 12 * 16 * 2 = 384 triangles.
  constexpr int kRings = 12;
  constexpr int kSegments = 16;
  auto mesh = std::make_unique<assets::Mesh>();
  // SharedMesh finds the mesh again by this name, so it must equal the name passed there.
  mesh->SetName(kSphereMesh);
  // Rings run from the top pole (ring 0, normal (0, 1, 0)) through the equator (ring 6) to the
  // bottom pole (ring 12). The bound is inclusive because 12 bands need 13 rows.
  for (int ring = 0; ring <= kRings; ++ring) {
    const float polar = std::numbers::pi_v<float> * static_cast<float>(ring) / kRings;
    // The last column repeats the position of the first but has u = 1 instead of 0, so the texture
    // closes at the seam without running backwards across the last segment.
    for (int segment = 0; segment <= kSegments; ++segment) {
      const float azimuth = 2 * std::numbers::pi_v<float> * static_cast<float>(segment) / kSegments;
      const engine::Vector3 normal(std::sin(polar) * std::cos(azimuth), std::cos(polar),
                                   std::sin(polar) * std::sin(azimuth));
      // The unit normal halved gives the radius of 0.5.
      mesh->vertices.push_back(normal * 0.5f);
      mesh->normals.push_back(normal);
      mesh->uv.emplace_back(static_cast<float>(segment) / kSegments, static_cast<float>(ring) / kRings);
    }
  }
  for (std::uint32_t ring = 0; ring < kRings; ++ring) {
    for (std::uint32_t segment = 0; segment < kSegments; ++segment) {
      // A row holds kSegments + 1 vertices, so b lies directly below a. For ring 1, segment 2, a
      // is 1 * 17 + 2 = 19 and b is 36, which gives the triangles 19, 20, 36 and 20, 37, 36.
      const std::uint32_t a = ring * (kSegments + 1) + segment;
      const std::uint32_t b = a + kSegments + 1;
      // At the poles one triangle of each pair has practically no area, because a whole row of
      // vertices meets in one point there. The loop keeps them so that each band is indexed alike.
      for (const std::uint32_t index : {a, a + 1, b, a + 1, b + 1, b}) mesh->indices.push_back(index);
    }
  }
  return mesh;
}

// Returns the mesh stored under the name, making it on first use. A scene built again therefore
// reuses the stored mesh. The function passed in must give its mesh the same name, or the second
// lookup does not find it.
assets::Mesh* SharedMesh(engine::Engine& engine, const char* name, std::unique_ptr<assets::Mesh> (*make)()) {
  auto& resources = engine.Service<assets::BuiltinResources>();
  if (auto* mesh = resources.Load<assets::Mesh>(name)) return mesh;
  resources.Add(make());
  // Ownership has moved into the resources, so the pointer to hand out has to be fetched from
  // them.
  return resources.Load<assets::Mesh>(name);
}

// The package parts a scene asks for, under its session.
struct Parts {
  // Each part is off unless asked for: {.motionCamera = true} leaves the other four false.
  // Designated initialisers must keep the order of these fields.
  bool motionCamera = false;
  bool surfaceTracker = false;
  bool sparseWorker = false;
  bool denseBuilder = false;
  bool namecard = false;
};

// Plain pointers for wiring up the scene; the struct owns neither object.
struct SessionObjects {
  ar::ArSession* session = nullptr;
  engine::SceneObject* cameraObject = nullptr;
};

// Makes the objects the demos have in common, then the optional parts. Camera and world root come
// first because the session is given both. The trackers and map builders are placed under the
// session, where the controllers look for them; the world root and the image target are created
// without that parent.
SessionObjects BuildSession(engine::Engine& engine, const Parts& parts) {
  auto& sessionObject = engine.CreateObject("AR Session");
  auto& worldRoot = engine.CreateObject("WorldRoot");
  auto* camera = &ar::AddSessionCamera(engine, sessionObject);
  auto& cameraObject = camera->Owner();
  auto* session = sessionObject.AddComponentWith<ar::ArSession>([&](ar::ArSession& s) {
    // The demos start centred on the world root; their switch button changes the mode from there.
    s.centerMode = ar::CenterMode::WorldRoot;
    s.camera = camera;
    s.cameraRoot = &cameraObject;
    s.worldRoot = worldRoot.AddComponent<ar::WorldRoot>();
  });
  engine::Transform* under = &sessionObject.GetTransform();
  // The camera picture behind the scene, and the log overlay.
  auto& renderCamera = engine.CreateObject("RenderCamera", under);
  // Kept in a variable because the camera plane below is built from this renderer.
  auto* renderer = renderCamera.AddComponent<ar::CameraImageRenderer>();
  renderCamera.AddComponentWith<ar::RenderCamera>([&](ar::RenderCamera& r) { r.targetCamera = camera; });
  CreateCameraPlane(engine, *camera, renderer);
  engine.CreateObject("DebugTest").AddComponent<DebugTest>();
  if (parts.motionCamera)
    engine.CreateObject("MotionTracking", under).AddComponent<ar::MotionTrackingCamera>();
  if (parts.sparseWorker) {
    auto& workerObject = engine.CreateObject("SparseSpatialMap", under);
    // The worker exists before its map, which is created as its child and refers to it.
    auto* worker = workerObject.AddComponent<ar::SparseSpatialMapWorker>();
    engine.CreateObject("SparseSpatialMapBuilder", &workerObject.GetTransform())
        .AddComponentWith<ar::SparseSpatialMap>([&](ar::SparseSpatialMap& map) {
          // The map is built from what the device sees while the demo runs.
          map.sourceKind = ar::SparseMapSourceKind::MapBuilder;
          map.mapWorker = worker;
        });
  }
  if (parts.denseBuilder)
    engine.CreateObject("DenseSpatialMap", under).AddComponent<ar::DenseSpatialMapBuilder>();
  if (parts.namecard) {
    // Made before the target, which must name the tracker that looks for it.
    auto* tracker = engine.CreateObject("ImageTracker", under).AddComponent<ar::ImageTracker>();
    engine.CreateObject("ImageTarget").AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& target) {
      target.sourceKind = ar::TargetSourceKind::ImageFile;
      // The card's picture is shipped data, and its width is given along with the path.
      target.imageFileSource =
          ar::ImageFileSource{ar::PathType::ShippedData, kNamecardPicture, "namecard", kNamecardWidth};
      target.tracker = tracker;
    });
  }
  return {session, &cameraObject};
}

// The object the gesture controller moves: a box in front of the camera, without a collider, so touch
// rays hit only the plane or the mesh.
ui::TouchGestureController& AddControlledBox(engine::Engine& engine, const char* name, float size) {
  auto& object = engine.CreateObject(name);
  // One unit along +Z from the origin.
  object.GetTransform().SetPosition({0, 0, 1});
  object.GetTransform().SetLocalScale(engine::Vector3(size));
  graphics::AddMeshLook(object, engine.Service<assets::BuiltinResources>().Load<assets::Mesh>(
                                    assets::BuiltinResources::kCubeMesh));
  // The component is only added here. Its gestures stay unset until the demo's controller calls
  // TurnOn, which it does with this object's own transform.
  return *object.AddComponent<ui::TouchGestureController>();
}

// The motion tracking scene has both a model and a plane to put it on. The controller moves and
// shows the plane, and casts touch rays against its collider to place the model.
void BuildMotionTracking(engine::Engine& engine, engine::Scene&) {
  const SessionObjects s = BuildSession(engine, {.motionCamera = true});
  // Here and in the other builders the number equals the controls added, Back included: two
  // buttons and Back make 3.
  DemoCanvas canvas(engine, 3);
  ui::Button& switchMode = canvas.AddButton("SwitchCenterModeButton", "Switch Center Mode");
  ui::Button& unlock = canvas.AddButton("UnlockPlaneButton", "Unlock Plane");
  // The controller reads this flag as the plane lock. Starting with it off leaves the plane
  // unlocked, so it can be placed; the first touch that hits a collider turns it on.
  unlock.SetInteractable(false);
  canvas.AddBack();
  ui::TouchGestureController& model = AddControlledBox(engine, "Model", 0.2f);
  auto& plane = engine.CreateObject("Plane");
  // The box is 1 by 1 and nearly flat, the same extent as the quad that shows it. Both grow
  // together when the controller scales the plane: at a camera distance of 2 they measure 2 by 2.
  plane.AddComponentWith<physics::BoxCollider>([](physics::BoxCollider& b) { b.size = {1, 0.001f, 1}; });
  // The quad faces -Z; turned to lie flat, facing up.
  auto& look = engine.CreateObject("Quad", &plane.GetTransform());
  look.GetTransform().SetLocalEulerAngles({90, 0, 0});
  graphics::AddMeshLook(look, engine.Service<assets::BuiltinResources>().Load<assets::Mesh>(
                                  assets::BuiltinResources::kQuadMesh));
  // Hidden until the controller's first hit on a horizontal plane, which activates and places it.
  // Until then there is no plane at the origin to be seen or touched.
  plane.SetActive(false);
  auto* controller =
      engine.CreateObject("UIController")
          .AddComponentWith<MotionTracking::UIController>([&](MotionTracking::UIController& c) {
            c.Status = canvas.Status();
            c.Session = s.session;
            c.UnlockPlaneButton = &unlock;
            c.Plane = &plane;
            c.TouchControl = &model;
          });
  // Bound by text, so the name must match an entry in the controller's Operations; the compiler
  // does not check it.
  switchMode.onClick.AddPersistent(controller, "SwitchCenterMode");
  unlock.onClick.AddPersistent(controller, "UnlockPlane");
}

void BuildMotionTrackingImageTarget(engine::Engine& engine, engine::Scene&) {
  // The name card has to exist before the controller, which looks for it once in OnCreated and
  // keeps the result.
  const SessionObjects s = BuildSession(engine, {.motionCamera = true, .namecard = true});
  DemoCanvas canvas(engine, 2);
  ui::Button& switchMode = canvas.AddButton("SwitchCenterModeButton", "Switch Center Mode");
  canvas.AddBack();
  ui::TouchGestureController& model = AddControlledBox(engine, "Model", 0.2f);
  auto* controller = engine.CreateObject("UIController")
                         .AddComponentWith<MotionTracking_ImageTarget::UIController>(
                             [&](MotionTracking_ImageTarget::UIController& c) {
                               c.Status = canvas.Status();
                               c.Session = s.session;
                               c.TouchControl = &model;
                             });
  switchMode.onClick.AddPersistent(controller, "SwitchCenterMode");
}

// One builder serves both surface demos, which differ in the controller type and in whether there
// is a name card. The type must offer the Status, Session and TouchControl fields of
// SurfaceDemoController.
template <class Controller>
void BuildSurfaceTracking(engine::Engine& engine, bool namecard) {
  // No motion tracking camera is requested, because these demos follow a surface through the
  // tracker made below.
  const SessionObjects s = BuildSession(engine, {.namecard = namecard});
  DemoCanvas canvas(engine, 2);
  ui::Button& switchMode = canvas.AddButton("SwitchCenterModeButton", "Switch Center Mode");
  canvas.AddBack();
  ui::TouchGestureController& model = AddControlledBox(engine, "Model", 0.2f);
  // The tracker sits under the session, so the base controller's lookup can find it, and is made
  // before that controller. Its target is the model's own object: moving the target moves the box.
  engine.CreateObject("SurfaceTracker", &s.session->GetTransform())
      .AddComponentWith<ar::SurfaceTracker>([&](ar::SurfaceTracker& t) { t.target = &model.Owner(); });
  auto* controller = engine.CreateObject("UIController").AddComponentWith<Controller>([&](Controller& c) {
    c.Status = canvas.Status();
    c.Session = s.session;
    c.TouchControl = &model;
  });
  // The operation table is in the shared base class, so the same name works for either Controller.
  switchMode.onClick.AddPersistent(controller, "SwitchCenterMode");
}

void BuildMapBuildingSparse(engine::Engine& engine, engine::Scene&) {
  // The worker flag also brings the map that the worker builds, which the cube is dragged onto.
  const SessionObjects s = BuildSession(engine, {.motionCamera = true, .sparseWorker = true});
  DemoCanvas canvas(engine, 1);
  canvas.AddBack();
  ui::TouchGestureController& cube = AddControlledBox(engine, "Cube", 0.1f);
  engine.CreateObject("UIController")
      .AddComponentWith<MapBuilding_Sparse::MapBuilding_SparseSample>(
          [&](MapBuilding_Sparse::MapBuilding_SparseSample& c) {
            c.Status = canvas.Status();
            c.Session = s.session;
            c.TouchControl = &cube;
          });
}

void BuildMapBuildingSparseDense(engine::Engine& engine, engine::Scene&) {
  // The dense builder is added for the second drag destination, the mesh, beside the sparse map's
  // points.
  const SessionObjects s =
      BuildSession(engine, {.motionCamera = true, .sparseWorker = true, .denseBuilder = true});
  DemoCanvas canvas(engine, 2);
  ui::Button& switchLocation = canvas.AddButton("SwitchMoveLocationButton", "Switch Move Location");
  canvas.AddBack();
  ui::TouchGestureController& cube = AddControlledBox(engine, "Cube", 0.1f);
  // The pointer is kept, unlike in the sparse scene, because a button has to be bound to this
  // controller.
  auto* controller = engine.CreateObject("UIController")
                         .AddComponentWith<MapBuilding_Sparse_Dense::MapBuilding_Sparse_DenseSample>(
                             [&](MapBuilding_Sparse_Dense::MapBuilding_Sparse_DenseSample& c) {
                               c.Status = canvas.Status();
                               c.Session = s.session;
                               c.TouchControl = &cube;
                             });
  switchLocation.onClick.AddPersistent(controller, "SwitchMoveLocation");
}

void BuildBallGame(engine::Engine& engine, engine::Scene&) {
  const SessionObjects s = BuildSession(engine, {.motionCamera = true, .denseBuilder = true});
  DemoCanvas canvas(engine, 3);
  ui::Toggle& render = canvas.AddToggle("RenderMeshToggle", "Render Mesh", true);
  ui::Toggle& transparent = canvas.AddToggle("TransparentMeshToggle", "Transparent Mesh", false);
  canvas.AddBack();

  // Created ahead of its controller component because the ball template is kept on this object,
  // and the controller then needs the ball.
  auto& controllerObject = engine.CreateObject("UIController");
  auto* kept = controllerObject.AddComponent<engine::SceneAssets>();
  // The ball is a template, not an object in play; the SceneAssets component on the controller's
  // object holds it for as long as the scene needs it.
  engine::SceneObject& ball = kept->Keep(engine.CreateTemplate("Ball"));
  // The mesh has diameter 1, so a scale of 2 * 0.05 = 0.1 gives a ball 0.1 across.
  ball.GetTransform().SetLocalScale(engine::Vector3(2 * kBallRadius));
  graphics::AddMeshLook(ball, SharedMesh(engine, kSphereMesh, MakeSphere));
  // In the ball's unscaled space, where the mesh also has radius 0.5, so shape and look agree.
  // Writing kBallRadius here would apply the size twice.
  ball.AddComponentWith<physics::SphereCollider>([](physics::SphereCollider& c) { c.radius = 0.5f; });
  ball.AddComponentWith<physics::Rigidbody>([](physics::Rigidbody& b) {
    b.mass = kBallMass;
    // A shot ball is fast enough to pass through the thin dense mesh within one physics step.
    b.continuousCollision = true;
  });

  auto* controller = controllerObject.AddComponentWith<SpatialMap_Dense_BallGame::UIController>(
      [&](SpatialMap_Dense_BallGame::UIController& c) {
        c.Status = canvas.Status();
        c.Session = s.session;
        c.Ball = &ball;
      });
  render.onValueChanged.AddPersistentDynamic(controller, "RenderMesh");
  transparent.onValueChanged.AddPersistentDynamic(controller, "TransparentMesh");
}

}  // namespace

// Pairs scene names with builders by position, so a change in the order of kSceneNames has to be
// followed here. Registration only hands over the functions; the objects are made when the engine
// runs a builder.
void AddTrackingDemoScenes(engine::Engine& engine) {
  engine.AddSceneToBuild(kSceneNames[0], BuildMotionTracking);
  engine.AddSceneToBuild(kSceneNames[1], BuildMotionTrackingImageTarget);
  // The surface builder takes a flag instead of a scene, so a lambda adapts it to the expected
  // signature and picks the controller type.
  engine.AddSceneToBuild(kSceneNames[2], [](engine::Engine& e, engine::Scene&) {
    BuildSurfaceTracking<SurfaceTracking::UIController>(e, false);
  });
  // The flag is true because this controller looks up the name card.
  engine.AddSceneToBuild(kSceneNames[3], [](engine::Engine& e, engine::Scene&) {
    BuildSurfaceTracking<SurfaceTracking_ImageTarget::UIController>(e, true);
  });
  engine.AddSceneToBuild(kSceneNames[4], BuildMapBuildingSparse);
  engine.AddSceneToBuild(kSceneNames[5], BuildMapBuildingSparseDense);
  engine.AddSceneToBuild(kSceneNames[6], BuildBallGame);
}

}  // namespace tracking_demos
