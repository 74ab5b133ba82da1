/*
 * Builds a scene of two shipped pictures as image targets, each with a child quad that plays the
 * same clip. BuildVideoScene prepares the shared session, tracker and material holder, and
 * AddVideoTarget then puts together one target with its screen. The parts of a screen meet at run
 * time: its VideoPlayerAgent looks up the renderer and player on its own object and the target at
 * or above it.
 */
#include "target_demos/video_scene.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/assets/builtin_resources.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_assets.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/media/video_player.h"
#include "target_demos/target_demo_scenes.h"
#include "target_demos/video_player_agent.h"
#include "tracking_demos/demo_scene_parts.h"

namespace target_demos {

namespace {

// The pictures' printed width in metres.
constexpr float kPictureWidth = 0.2f;

struct Picture {
  const char* target;  // the object's and the picture source's name
  const char* path;    // in the shipped data folder
  bool fitTarget;
  engine::Vector3 screenScale;
};

void AddVideoTarget(engine::Engine& engine, ar::ImageTracker& tracker, engine::SceneAssets& materials,
                    const Picture& picture) {
  auto& targetObject = engine.CreateObject(picture.target);
  targetObject.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::ImageFile;
    t.imageFileSource =
        ar::ImageFileSource{ar::PathType::ShippedData, picture.path, picture.target, kPictureWidth};
    t.tracker = &tracker;
  });
  // The screen must be below the target object, since the agent searches its parents for the image
  // target and stays hidden without one.
  auto& screen = engine.CreateObject("Screen", &targetObject.GetTransform());
  screen.GetTransform().SetLocalScale(picture.screenScale);
  auto& resources = engine.Service<assets::BuiltinResources>();
  // Renderer and player share this one material, so what the player draws appears on the quad.
  // Each target has its own, which keeps the two videos apart.
  assets::Material* material = &materials.Make<assets::Material>(std::string(picture.target) + "Screen");
  screen.AddComponentWith<graphics::MeshFilter>([&](graphics::MeshFilter& f) {
    f.mesh = resources.Load<assets::Mesh>(assets::BuiltinResources::kQuadMesh);
  });
  // Hidden from the start: the screen's script shows it once its video can be seen.
  screen.AddComponentWith<graphics::MeshRenderer>([&](graphics::MeshRenderer& r) {
    r.material = material;
    r.SetEnabled(false);
  });
  screen.AddComponentWith<media::VideoPlayer>([&](media::VideoPlayer& p) {
    // No URL is set here; the agent resolves the clip's path and reports the player ready once it
    // has its final URL.
    p.source = media::VideoSource::Url;
    p.isLooping = true;
    p.targetMaterial = material;
  });
  screen.AddComponentWith<ImageTracking_Video::VideoPlayerAgent>(
      [&](ImageTracking_Video::VideoPlayerAgent& a) {
        a.VideoInShippedData = kVideoClip;
        a.FitTarget = picture.fitTarget;
      });
}

}  // namespace

void BuildVideoScene(engine::Engine& engine, engine::Scene&) {
  ar::ArSession& session = BuildImageTrackingSession(engine);
  auto* tracker = session.Owner().GetComponentInChildren<ar::ImageTracker>(true);
  tracking_demos::DemoCanvas canvas(engine, 1);
  canvas.AddBack();

  // The screens' materials, which their video players draw into.
  auto* materials = engine.CreateObject("ScreenMaterials").AddComponent<engine::SceneAssets>();
  // VideoFit's scale is only a starting value: on each find the agent replaces it, for example
  // with (1, 0.5, 1) for an aspect ratio of 2. VideoKeep does not fit, so its height stays at
  // 0.75.
  AddVideoTarget(engine, *tracker, *materials, {"VideoFit", "engine/engine.png", true, {1, 1, 1}});
  AddVideoTarget(engine, *tracker, *materials, {"VideoKeep", "cube/cube.png", false, {1, 0.75f, 1}});
}

}  // namespace target_demos
